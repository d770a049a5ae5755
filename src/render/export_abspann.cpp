/*
 * Appends an end card to a finished video and puts the result in place under the target name.
 * export_mit_abspann settles the card's text and format from the credit and the probed source, has
 * karte_bauen render the card in a private folder, and then joins the two. kopierbar decides
 * whether the streams may be joined by copying; re-encoding is the way out when they may not or
 * when the copy fails. The joined file becomes visible under its final name only through the
 * closing rename.
 */
#include "render/export_abspann.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "common/dateinamen.hpp"
#include "common/datei.hpp"
#include "common/protokoll.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "render/abspann.hpp"
#include "render/datei_schreiben.hpp"
#include "render/render_konstanten.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using ffmpeg::RenderFehler;

namespace {

constexpr std::chrono::seconds PARAMETER_TIMEOUT{60};
constexpr double PROZENT_KARTE = 20;
constexpr double PROZENT_VERBUNDEN = 99;

// An empty callback is allowed and simply skipped.
void melden(const Rueckmeldung& rueckmeldung, double prozent) {
  if (rueckmeldung.fortschritt) rueckmeldung.fortschritt(prozent);
}

// A new folder only this user can read, below wurzel. The process id in the
// name lets the start-up clean-up (raeume_alte_arbeitsordner) tell whose it is.
fs::path privater_ordner(const fs::path& wurzel) {
  // The error is not looked at here: if wurzel could not be made, mkdtemp fails as well and raises
  // the RenderFehler.
  std::error_code fehler;
  fs::create_directories(wurzel, fehler);
  std::string muster = (wurzel / (std::string(ABSPANN_ORDNER_PRAEFIX) + std::to_string(::getpid()) + "_XXXXXX")).string();
  // mkdtemp replaces the six X in place, so muster holds the real path afterwards; it creates the
  // folder with mode 0700.
  if (::mkdtemp(muster.data()) == nullptr) throw RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Arbeitsordner nicht angelegt");
  return muster;
}

// Works for files and folders, and a missing path is no error. Ignoring failures matters in the
// catch blocks, where a new exception would hide the real one.
void entfernen(const fs::path& pfad) {
  std::error_code ignoriert;
  fs::remove_all(pfad, ignoriert);
}

// Takes the card's format from the source so that a join by copying has a chance. The optionals
// are checked before they are dereferenced, and schrift stays unset until karte_bauen has the
// fonts.
KartenAngaben karten_angaben(const ffmpeg::ProbeErgebnis& probe, std::vector<std::string> zeilen) {
  if (!probe.fps || !probe.breite || !probe.hoehe || *probe.fps <= 0)
    throw RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Quelle ohne Bildgroesse/Bildrate");
  const ffmpeg::Bruch rate = ffmpeg::fps_bruch(*probe.fps);
  KartenAngaben a;
  a.breite = *probe.breite;
  a.hoehe = *probe.hoehe;
  a.fps = szenen::Bruch(rate.zaehler, rate.nenner);
  a.mit_ton = probe.hat_ton;
  a.farbe = probe.farbe;
  a.sar = probe.sar;
  a.zeilen = std::move(zeilen);
  return a;
}

// The card "abspann.mp4" in the working folder.
fs::path karte_bauen(const ExportUmgebung& umgebung, const fs::path& quelle, KartenAngaben angaben,
                     const fs::path& ordner, const Rueckmeldung& rueckmeldung) {
  const fs::path bild = ordner / "letztes.png";
  ffmpeg::run_ffmpeg({.befehl = letztes_bild_befehl(umgebung.ffmpeg, quelle, bild), .abbruch = rueckmeldung.abbruch});
  std::error_code fehler;
  // A run that ends without an error does not prove that a picture was written, so the file itself
  // is checked.
  if (!fs::is_regular_file(bild, fehler)) throw RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Letztes Bild fehlt");

  const TitelSchriften schriften = titel_schriften_bereitlegen(ordner, umgebung.schriften);
  angaben.schrift = schriften.zeile ? schriften.zeile : schriften.titel;
  // The files are numbered from 1, so the text at index 0 goes into zeilen_datei(1).
  for (std::size_t j = 0; j < angaben.zeilen.size(); ++j)
    datei_schreiben(ordner / zeilen_datei(j + 1), angaben.zeilen[j], "Abspann-Zeile nicht geschrieben");

  const fs::path karte = ordner / "abspann.mp4";
  // ffmpeg runs inside ordner, where the text files were just written, so relative names in the
  // command resolve there.
  ffmpeg::run_ffmpeg({.befehl = abspann_befehl(umgebung.ffmpeg, angaben, bild, karte),
                      .arbeitsordner = ordner,
                      .abbruch = rueckmeldung.abbruch});
  return karte;
}

// Whether the video and its card can be joined by copying.
bool kopierbar(const ExportUmgebung& umgebung, const ffmpeg::ProbeErgebnis& probe, const fs::path& quelle,
               const fs::path& karte) {
  // The cheap tests come first; reading the parameter sets starts ffmpeg twice.
  if (probe.video_codec != "h264") return false;
  if (!passt_in_liste(quelle)) {
    protokoll("Export: Pfad mit Steuerzeichen, kodiere neu");
    return false;
  }
  const auto saetze_quelle = h264_parameter(umgebung.ffmpeg, quelle);
  const auto saetze_karte = h264_parameter(umgebung.ffmpeg, karte);
  // Two empty lists would compare equal without proving anything, hence the test for content. A
  // nullopt on either side also leads to re-encoding.
  return saetze_quelle && saetze_karte && !saetze_quelle->empty() && *saetze_quelle == *saetze_karte;
}

}  // namespace

std::optional<std::vector<std::string>> h264_parameter(const fs::path& ffmpeg, const fs::path& datei) {
  try {
    const ffmpeg::FfmpegAusgabe ausgabe = ffmpeg::ffmpeg_ausgabe(h264_parameter_befehl(ffmpeg, datei), PARAMETER_TIMEOUT);
    if (ausgabe.code != 0) return std::nullopt;
    return h264_parameter_aus_annexb(ausgabe.ausgabe);
  } catch (const std::exception&) {
    // A failed check is no failed export: kopierbar reads nullopt as "cannot be copied".
    return std::nullopt;
  }
}

fs::path export_mit_abspann(const ExportUmgebung& umgebung, ffmpeg::ProbeCache& proben, const fs::path& quelle,
                            const fs::path& ziel, const nlohmann::json& credit,
                            const std::optional<std::vector<std::string>>& zeilen, const Rueckmeldung& rueckmeldung) {
  // Text and probe come before any folder is created, so a credit or source that is refused leaves
  // nothing behind.
  std::vector<std::string> karten_text = karten_zeilen(credit, zeilen);
  const ffmpeg::ProbeErgebnis probe = proben.probe_quelle(umgebung.ffmpeg, quelle);
  const KartenAngaben angaben = karten_angaben(probe, std::move(karten_text));

  fs::create_directories(ziel.parent_path());
  // The working file sits in the target's own folder so that the later rename stays within one
  // directory and can replace the target in one step.
  const fs::path arbeitsdatei = ziel.parent_path() / (std::string(RENDER_ARBEITS_PRAEFIX) + ziel.filename().string());
  const fs::path ordner = privater_ordner(umgebung.arbeits_wurzel);
  melden(rueckmeldung, 0);
  try {
    const fs::path karte = karte_bauen(umgebung, quelle, angaben, ordner, rueckmeldung);
    melden(rueckmeldung, PROZENT_KARTE);

    bool verbunden = false;
    if (kopierbar(umgebung, probe, quelle, karte)) {
      const fs::path liste = ordner / "export.txt";
      datei_schreiben(liste, export_liste_text(quelle, karte), "Export-Liste nicht geschrieben");
      // This call hands back the exit code, so a failed copy can go on to re-encoding. The cancel
      // is tested first; otherwise it would pass for a failed join and start the slow one.
      const ffmpeg::LaufErgebnis lauf = ffmpeg::ffmpeg_mit_fortschritt(
          {.befehl = schnell_verbinden_befehl(umgebung.ffmpeg, liste, quelle, arbeitsdatei),
           .abbruch = rueckmeldung.abbruch});
      if (lauf.abgebrochen) throw RenderFehler(ffmpeg::CODE_ABGEBROCHEN, ffmpeg::ABGEBROCHEN_TEXT);
      verbunden = lauf.code == 0;
      if (!verbunden)
        protokoll("Export: Aneinanderhaengen gescheitert, kodiere neu (" + ffmpeg::text_ende(lauf.stderr_text, 300) + ")");
    }
    if (!verbunden) {
      // An unknown source length counts as 0 instead of stopping the export. A 90 s source with
      // the 4 s card gives 94.
      const double dauer_s = probe.dauer.value_or(0) + ABSPANN_DAUER_S;
      // The share done is mapped onto the range from 20 to 99: 0.5 reports 20 + 0.5 * 79 = 59.5.
      ffmpeg::run_ffmpeg(
          {.befehl = langsam_verbinden_befehl(umgebung.ffmpeg, quelle, karte, angaben.mit_ton, arbeitsdatei),
           .dauer_s = dauer_s,
           .bei_fortschritt =
               [&](double anteil) { melden(rueckmeldung, PROZENT_KARTE + anteil * (PROZENT_VERBUNDEN - PROZENT_KARTE)); },
           .abbruch = rueckmeldung.abbruch});
    }
    melden(rueckmeldung, PROZENT_VERBUNDEN);
    fs::rename(arbeitsdatei, ziel);
    ordner_syncen(ziel.parent_path());
  } catch (const RenderFehler& fehler) {
    entfernen(arbeitsdatei);
    if (fehler.code == ffmpeg::CODE_ABGEBROCHEN) entfernen(ordner);
    throw;
  } catch (...) {
    entfernen(arbeitsdatei);
    throw;
  }
  // Reported outside the try block, once the video is in place; from here on the result is no
  // longer taken back.
  melden(rueckmeldung, 100);
  entfernen(ordner);
  return ziel;
}

}  // namespace fieldreel::render
