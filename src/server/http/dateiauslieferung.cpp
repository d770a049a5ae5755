/*
 * Turns a request path into an answer from the file system. datei_ausliefern() tries the stamped
 * interface page first, then a plain file, then the folder cases: redirect, index page, listing.
 * File bodies, including those of datei_antwort(), go through kopf_und_koerper(), which registers
 * the delivery, writes the head and copies the bytes from the descriptor opened at the start.
 * Stamped pages and listings are built in memory and are not registered. Functions that return
 * after sending an error have already given the complete answer, so their callers just stop.
 */
#include "server/http/dateiauslieferung.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "common/datei.hpp"
#include "common/pfad.hpp"
#include "common/text.hpp"
#include "server/http/anfrage.hpp"
#include "server/http/auslieferungen.hpp"
#include "server/http/bereich.hpp"
#include "server/http/http_zeit.hpp"
#include "server/http/mime.hpp"
#include "server/http/pfade.hpp"
#include "server/http/socket_strom.hpp"
#include "server/http/stempel.hpp"

namespace fieldreel::http {

namespace fs = std::filesystem;

namespace {

constexpr const char* KEIN_CACHE = "no-store, no-cache, must-revalidate";

// Opens a regular file for reading and takes its status. When it cannot be
// opened or is no regular file, answers 404 "File not found" and fd() is < 0.
// O_NONBLOCK so that a FIFO placed in a folder never blocks the open.
Deskriptor regulaere_datei_oder_404(Anfrage& anfrage, const fs::path& pfad, struct stat& info) {
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return Deskriptor(fd);
  // Opened, but not a regular file: no Deskriptor owns the number yet, so it has to be closed by
  // hand.
  if (fd >= 0) ::close(fd);
  anfrage.sende_fehler(404, "File not found");
  return Deskriptor(-1);
}

void verzeichnis_liste(Anfrage& anfrage, const fs::path& ordner, NurKopf nur_kopf) {
  std::vector<std::string> namen;
  std::error_code fehler;
  // The error code is tested before the iterator is used, so a folder that cannot be opened, or a
  // failure midway, ends the loop and leads to the 404 below instead of a partial list.
  for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    std::string name = it->path().filename().string();
    std::error_code art_fehler;
    // The slash makes the link lead straight to the folder's listing, without the redirect that
    // datei_ausliefern() sends for a folder address lacking it.
    if (it->is_directory(art_fehler)) name += '/';
    namen.push_back(std::move(name));
  }
  if (fehler) {
    anfrage.sende_fehler(404, "No permission to list directory");
    return;
  }
  std::sort(namen.begin(), namen.end());
  // Decoding comes before masking; the other way round, an encoded "%3C" would turn into a bare
  // "<" in the page.
  const std::string titel = "Verzeichnis " + html_maskiert(prozent_dekodiert(anfrage.pfad()));
  std::string seite = "<!DOCTYPE HTML>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + titel +
                      "</title>\n</head>\n<body>\n<h1>" + titel + "</h1>\n<hr>\n<ul>\n";
  for (const std::string& name : namen) {
    // The name is written twice with different escaping: percent-encoded as an address and
    // HTML-masked as visible text, since file names may contain characters special to either.
    seite += "<li><a href=\"" + prozent_kodiert(name, Schraegstrich::bleibt) + "\">" + html_maskiert(name) + "</a></li>\n";
  }
  seite += "</ul>\n<hr>\n</body>\n</html>\n";
  anfrage.sende_kopf(200,
                     {{"Content-Type", "text/html; charset=utf-8"}, {"Content-Length", std::to_string(seite.size())}});
  if (nur_kopf == NurKopf::nein) anfrage.sende_koerper(seite);
}

// _auslieferung_merken for one answer: registered from before the head is
// written until the copy has ended, so a cut at any moment of the answer reaches
// it (a cut before the copy makes the head or the first block fail at once).
class Anmeldung {
 public:
  // Members are initialised in the order of their declaration, so the file is already held as in
  // use when merken() makes the delivery visible. The destructor unregisters first, and belegung_
  // is released after that.
  Anmeldung(Anfrage& anfrage, int datei_fd, const fs::path& pfad)
      : anfrage_(anfrage),
        schluessel_(Auslieferungen::schluessel_offen(datei_fd, pfad)),
        belegung_(anfrage.auslieferungen().belegungen().halten_offen(datei_fd)) {
    anfrage_.auslieferungen().merken(schluessel_, anfrage_.auslieferungsziel(), true);
  }
  ~Anmeldung() { anfrage_.auslieferungen().merken(schluessel_, anfrage_.auslieferungsziel(), false); }
  Anmeldung(const Anmeldung&) = delete;
  Anmeldung& operator=(const Anmeldung&) = delete;

 private:
  Anfrage& anfrage_;
  const std::string schluessel_;
  // The file counts as in use while its bytes go out.
  platform::Belegung belegung_;
};

// copyfile: the body of a file answer. A delivery that was cut off (even before
// its first block) ends quietly.
void koerper_kopieren(Anfrage& anfrage, int datei_fd, std::uint64_t start, std::uint64_t laenge) {
  const auto& ziel = anfrage.auslieferungsziel();
  if (ziel->ist_beendet()) return;
  boost::system::error_code fehler;
  anfrage.strom().sende_datei(datei_fd, start, laenge, BEREICH_BLOCK_BYTES, fehler);
  // A lost client, a timeout and a cut are normal ends of a delivery. The flag is asked again
  // because a cut during the copy can surface as some other socket error.
  if (!fehler || ist_trennungsfehler(fehler) || ist_zeitueberschreitung(fehler) || ziel->ist_beendet()) return;
  throw boost::system::system_error(fehler, "Datei senden");
}

// Head and body of a file answer. The delivery is registered before the head is
// written, so a cut at any moment ends it.
void kopf_und_koerper(Anfrage& anfrage, int datei_fd, const fs::path& pfad, int status, const Kopfliste& kopf,
                      std::uint64_t start, std::uint64_t laenge, NurKopf nur_kopf) {
  // Without body bytes there is nothing to cut off, so HEAD answers and empty files are not
  // registered.
  if (nur_kopf == NurKopf::ja || laenge == 0) {
    anfrage.sende_kopf(status, kopf);
    return;
  }
  // Lives until the function returns or throws, so the entry is removed on each way out.
  const Anmeldung anmeldung(anfrage, datei_fd, pfad);
  try {
    anfrage.sende_kopf(status, kopf, Fortsetzung::folgt);
  } catch (const boost::system::system_error&) {
    // A cut before or during the head makes the write fail; that counts as a quiet end, while
    // other failures go on to the caller.
    if (anfrage.auslieferungsziel()->ist_beendet()) return;
    throw;
  }
  koerper_kopieren(anfrage, datei_fd, start, laenge);
}

}  // namespace

bool oberflaeche_seite(Anfrage& anfrage, const fs::path& pfad, const Orte& orte, NurKopf nur_kopf) {
  const fs::path programm = normal_absolut(orte.get_base_path());
  fs::path seite = normal_absolut(pfad);
  // A request for the folder itself means its index page.
  if (seite == programm) seite = programm / "index.html";
  // The parent must be exactly the program folder: "sub/index.html" below it is delivered as an
  // ordinary file.
  if (seite.parent_path() != programm) return false;
  const std::string name = klein(seite.filename().string());
  if (name != "index.html" && name != "player.html") return false;

  const auto inhalt = datei_lesen(seite.string());
  // Nothing has been sent up to here, so the caller can still deliver the file in the normal way.
  if (!inhalt || !ist_gueltiges_utf8(*inhalt)) return false;
  struct stat info {};
  if (::stat(seite.c_str(), &info) != 0) return false;

  // Content-Length below is taken from the stamped text, not from the file, because stamping may
  // change the size.
  const std::string gestempelt = oberflaeche_mit_version(*inhalt, orte.version());
  anfrage.sende_kopf(200, {{"Content-Type", "text/html; charset=utf-8"},
                           {"Content-Length", std::to_string(gestempelt.size())},
                           {"Last-Modified", http_datum(info.st_mtime)},
                           {"Cache-Control", KEIN_CACHE},
                           {"Pragma", "no-cache"}});
  if (nur_kopf == NurKopf::nein) anfrage.sende_koerper(gestempelt);
  return true;
}

namespace {

// The answer for one file: 200 whole, 206 for a satisfiable first range, 416 else.
void datei_senden(Anfrage& anfrage, const fs::path& pfad, NurKopf nur_kopf) {
  struct stat info {};
  // Owns the descriptor until the function ends, so size, date and body all come from the same
  // open file even if the path is replaced meanwhile.
  const Deskriptor datei = regulaere_datei_oder_404(anfrage, pfad, info);
  if (datei.fd() < 0) return;
  const auto groesse = static_cast<std::uint64_t>(info.st_size);
  Kopfliste cache;
  if (ist_app_asset(pfad)) cache = {{"Cache-Control", KEIN_CACHE}, {"Pragma", "no-cache"}};
  const std::string typ(mime_typ(pfad));
  const std::string geaendert = http_datum(info.st_mtime);

  const auto range = anfrage.kopfwert("Range");
  const Bereichswahl wahl = range ? bereich_lesen(*range, groesse) : Bereichswahl{KeinBereich{}};
  if (std::holds_alternative<UnerfuellbarerBereich>(wahl)) {
    anfrage.sende_kopf(416, {{"Content-Range", "bytes */" + std::to_string(groesse)}, {"Content-Length", "0"}});
    return;
  }
  std::uint64_t start = 0;
  std::uint64_t laenge = groesse;
  Kopfliste kopf;
  int status = 200;
  if (const auto* bereich = std::get_if<Bereich>(&wahl)) {
    status = 206;
    start = bereich->start;
    // For "bytes=200-299" of 1000 bytes, start is 200, laenge is 100 and the header reads "bytes
    // 200-299/1000".
    laenge = bereich->laenge();
    kopf = {{"Content-Range", "bytes " + std::to_string(bereich->start) + "-" + std::to_string(bereich->ende) +
                                  "/" + std::to_string(groesse)},
            {"Content-Length", std::to_string(laenge)},
            {"Content-Type", typ}};
  } else {
    kopf = {{"Content-Type", typ}, {"Content-Length", std::to_string(groesse)}};
  }
  kopf.emplace_back("Accept-Ranges", "bytes");
  kopf.emplace_back("Last-Modified", geaendert);
  kopf.insert(kopf.end(), cache.begin(), cache.end());
  kopf_und_koerper(anfrage, datei.fd(), pfad, status, kopf, start, laenge, nur_kopf);
}

}  // namespace

void datei_ausliefern(Anfrage& anfrage, const Orte& orte, NurKopf nur_kopf) {
  const auto pfad = translate_path(anfrage.ziel(), orte);
  if (!pfad) {
    anfrage.sende_fehler(404, "File not found");
    return;
  }
  // Has to come before the folder check, because the path may be the program folder itself, which
  // is answered with its stamped index page.
  if (oberflaeche_seite(anfrage, *pfad, orte, nur_kopf)) return;

  std::error_code fehler;
  // A path that does not exist is no folder either, so datei_senden() gives the 404 for it.
  if (!fs::is_directory(*pfad, fehler)) {
    datei_senden(anfrage, *pfad, nur_kopf);
    return;
  }
  const std::string& weg = anfrage.pfad();
  // Browsers resolve relative links against the last slash: on "/clips" a link to "a.mp4" would
  // lead to "/a.mp4", on "/clips/" it leads to "/clips/a.mp4".
  if (weg.empty() || weg.back() != '/') {
    anfrage.sende_kopf(301, {{"Location", ordner_adresse(anfrage.pfad(), anfrage.abfrage())}, {"Content-Length", "0"}});
    return;
  }
  for (const char* index : {"index.html", "index.htm"}) {
    const fs::path seite = *pfad / index;
    if (!fs::is_regular_file(seite, fehler)) continue;
    // In other folders the stamped variant declines, and the index page goes out as it is.
    if (!oberflaeche_seite(anfrage, seite, orte, nur_kopf)) datei_senden(anfrage, seite, nur_kopf);
    return;
  }
  verzeichnis_liste(anfrage, *pfad, nur_kopf);
}

void datei_antwort(Anfrage& anfrage, const fs::path& pfad, int status, std::string_view typ,
                   const Kopfliste& kopfzeilen) {
  struct stat info {};
  const Deskriptor datei = regulaere_datei_oder_404(anfrage, pfad, info);
  if (datei.fd() < 0) return;
  const auto groesse = static_cast<std::uint64_t>(info.st_size);
  Kopfliste kopf{{"Content-Type", std::string(typ)}, {"Content-Length", std::to_string(groesse)}};
  // The extra headers are appended, not merged: a Content-Type or Content-Length among them would
  // stand in the list twice.
  kopf.insert(kopf.end(), kopfzeilen.begin(), kopfzeilen.end());
  kopf_und_koerper(anfrage, datei.fd(), pfad, status, kopf, 0, groesse, NurKopf::nein);
}

}  // namespace fieldreel::http
