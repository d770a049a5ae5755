// Plays the video named in the address (?datei=Highlights/x.mp4 or ?datei=Videos/x.mp4).
const video = document.getElementById('video');
const datei = new URLSearchParams(location.search).get('datei');
if (datei) {
  video.src = '/' + datei.split('/').map(encodeURIComponent).join('/');
}
