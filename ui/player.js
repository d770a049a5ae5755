// The second player window: plays the video named in the address
// (?datei=Highlights/x.mp4 or ?datei=Videos/x.mp4) and shows its length.
// Space pauses, the arrow keys move 5 s.
import { videoAdresse } from './api.js';
import { dauerText } from './texte.js';

const video = document.getElementById('video');
const meldung = document.getElementById('meldung');
const datei = new URLSearchParams(location.search).get('datei');

if (datei) {
  document.getElementById('titel').textContent = datei.split('/').pop();
  document.title = 'Fieldreel – ' + datei.split('/').pop();
  video.src = videoAdresse(datei);
} else {
  meldung.textContent = 'Kein Video gewählt.';
  meldung.hidden = false;
}
video.addEventListener('loadedmetadata', () => {
  document.getElementById('dauer').textContent = 'Länge ' + dauerText(video.duration);
});
video.addEventListener('error', () => {
  meldung.textContent = 'Das Video lässt sich nicht abspielen – vielleicht wurde es umbenannt oder gelöscht.';
  meldung.hidden = false;
});
document.addEventListener('keydown', (e) => {
  if (e.key === ' ') video.paused ? video.play() : video.pause();
  else if (e.key === 'ArrowLeft') video.currentTime = Math.max(0, video.currentTime - 5);
  else if (e.key === 'ArrowRight') video.currentTime += 5;
  else return;
  e.preventDefault();
});
