/*
 * Runs one single-file render and decides which of two cutting paths makes the video.
 * render_highlights refuses requests with music, works out from the sponsor choice whether a
 * fallback is allowed and calls render_mit_abschluss, which sets up the job's working folders and
 * discards them on a cancel. Inside, render_in tries genauer_weg and, if that fails and the rules
 * allow it, alter_weg. Failures travel as exceptions, and grund_von turns them into text for log
 * lines and wrapped errors.
 */
#include "render/einzel_render.hpp"

#include <exception>
#include <system_error>
#include <typeinfo>

#include "common/protokoll.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "render/alter_weg.hpp"
#include "render/genauer_weg.hpp"
#include "render/render_konstanten.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

namespace {

// The name of an error's kind, for log lines and wrapped messages.
std::string fehler_art(const std::exception& fehler) {
  // filesystem_error derives from system_error, so it has to be tested first; the other way round
  // a file error would be named Systemfehler.
  if (dynamic_cast<const fs::filesystem_error*>(&fehler)) return "Dateifehler";
  if (dynamic_cast<const std::system_error*>(&fehler)) return "Systemfehler";
  if (dynamic_cast<const szenen::SzenenFehler*>(&fehler)) return "SzenenFehler";
  if (dynamic_cast<const std::bad_alloc*>(&fehler)) return "Speichermangel";
  return "Fehler";
}

// Errors are ignored because this runs once the video is already made: a folder that cannot be
// deleted must not turn a finished render into a failure.
void ordner_entfernen(const fs::path& ordner) {
  std::error_code ignoriert;
  fs::remove_all(ordner, ignoriert);
}

}  // namespace

std::string grund_von(const std::exception& fehler) {
  if (const auto* render = dynamic_cast<const ffmpeg::RenderFehler*>(&fehler)) return render->code + ": " + render->text;
  return fehler_art(fehler) + ": " + fehler.what();
}

// The result keeps a plain pointer to arbeitsordner, so that object must outlive the returned
// environment and its copies. schnitt_parallel stays at its default.
RenderUmgebung render_umgebung(const Orte& orte, Arbeitsordner& arbeitsordner) {
  RenderUmgebung umgebung;
  umgebung.ffmpeg = ffmpeg::find_ffmpeg(orte.get_base_path());
  umgebung.highlights_ordner = orte.get_highlights_dir();
  umgebung.cache_ordner = orte.cache_ordner();
  umgebung.arbeitsordner = &arbeitsordner;
  umgebung.schriften = SchriftQuelle::system(orte.get_base_path());
  umgebung.sponsoren_ordner = orte.get_sponsoren_dir(Anlegen::nein);
  return umgebung;
}

std::optional<std::string> nicht_unterstuetzt(const EinzelAnfrage& anfrage) {
  if (anfrage.hat_musik) return "Musik";
  return std::nullopt;
}

std::optional<SponsorAuswahl> sponsor_des_auftrags(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung) {
  return sponsor_auswahl(auftrag.anfrage.sponsor, auftrag.anfrage.sponsor_ordner.value_or(umgebung.sponsoren_ordner));
}

// Only a tafel entry counts here: a choice with just vorspann or abspann set gives nullopt, the
// same as no choice at all.
std::optional<SponsorTafelLogo> tafel_logo(const std::optional<SponsorAuswahl>& auswahl) {
  if (!auswahl || !auswahl->tafel) return std::nullopt;
  const SponsorLogo& logo = auswahl->tafel->logo;
  return SponsorTafelLogo{logo.pfad, auswahl->tafel->id, logo.breite_px, logo.hoehe_px};
}

namespace {

// One render in the folders of `ordner`.
RenderErgebnis render_in(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                         const Rueckmeldung& rueck, Abschluss& abschluss, Rueckfall rueckfall,
                         RenderArbeitsordner& ordner) {
  // One progress object serves both paths, so a fallback carries on with the same state instead of
  // starting a fresh count.
  ffmpeg::Fortschritt fortschritt(rueck.fortschritt);
  // The switch to the older path only holds while a fallback is allowed; under Rueckfall::verboten
  // a job with RenderWeg::alt still takes genauer_weg.
  if (auftrag.weg == RenderWeg::alt && rueckfall == Rueckfall::erlaubt) {
    return alter_weg(auftrag, umgebung, proben, rueck, fortschritt, ordner.neu());
  }
  const fs::path genau_ordner = ordner.neu();
  std::string grund;
  // Keeps the first exception alive past its handler, so that it can be rethrown with its original
  // type if alter_weg fails too.
  std::exception_ptr erster_fehler;
  try {
    return genauer_weg(auftrag, umgebung, proben, rueck, fortschritt, abschluss, genau_ordner);
  } catch (const ffmpeg::RenderFehler& fehler) {
    // A job without scenes or a cancelled one must not start a second render, so these errors
    // leave unchanged, as does any RenderFehler when the fallback is forbidden.
    if (rueckfall == Rueckfall::verboten || fehler.code == CODE_KEINE_SZENEN || fehler.code == ffmpeg::CODE_ABGEBROCHEN) {
      throw;
    }
    grund = grund_von(fehler);
    erster_fehler = std::current_exception();
  } catch (const std::exception& fehler) {
    grund = grund_von(fehler);
    // With the fallback forbidden, a foreign exception leaves as a RenderFehler whose text is its
    // kind and message. With it allowed, the original is stored and may later be rethrown
    // unwrapped.
    if (rueckfall == Rueckfall::verboten) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, grund);
    erster_fehler = std::current_exception();
  }
  protokoll("Zusammenschnitt: neuer Weg gescheitert (" + ffmpeg::text_ende(grund, 600) +
            ") - Rueckfall auf den bisherigen Weg");
  ffmpeg::status_melden(rueck.status, STATUS_RENDER_RUECKFALL);
  try {
    RenderErgebnis ergebnis = alter_weg(auftrag, umgebung, proben, rueck, fortschritt, ordner.neu());
    // The failed first attempt's folder goes only after alter_weg has succeeded; if that throws,
    // this line is skipped and the folder is still there to look at.
    ordner_entfernen(genau_ordner);
    return ergebnis;
  } catch (const std::exception& fehler) {
    const auto* render = dynamic_cast<const ffmpeg::RenderFehler*>(&fehler);
    if (render && render->code == ffmpeg::CODE_ABGEBROCHEN) throw;  // a cancel stays a cancel
    protokoll("Zusammenschnitt: auch der bisherige Weg gescheitert (" + ffmpeg::text_ende(grund_von(fehler), 600) + ")");
  }
  // The first path tells why the source cannot be cut ("Quelle nicht lesbar
  // (kein Videostrom)"); the older path only repeats it as raw ffmpeg output.
  std::rethrow_exception(erster_fehler);
}

}  // namespace

RenderErgebnis render_mit_abschluss(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                                    const Rueckmeldung& rueck, Abschluss& abschluss, Rueckfall rueckfall) {
  RenderArbeitsordner ordner(umgebung.arbeitsordner, umgebung.cache_ordner);
  try {
    return render_in(auftrag, umgebung, proben, rueck, abschluss, rueckfall, ordner);
  } catch (const ffmpeg::RenderFehler& fehler) {
    if (fehler.code == ffmpeg::CODE_ABGEBROCHEN) ordner.verwerfen();
    throw;
  }
}

RenderErgebnis render_highlights(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                                 const Rueckmeldung& rueck) {
  if (const auto was = nicht_unterstuetzt(auftrag.anfrage)) {
    throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, *was + " wird von diesem Zusammenschnitt nicht unterstuetzt");
  }
  // A sponsor card exists only on the frame-accurate path, so a video that
  // should show one never falls back to the older path.
  const std::optional<SponsorAuswahl> sponsor = sponsor_des_auftrags(auftrag, umgebung);
  // The board logo does not count: a video with only tafel set may still fall back.
  const bool hat_karten = sponsor && (sponsor->vorspann || sponsor->abspann);
  AbschlussOhneMusik abschluss;
  return render_mit_abschluss(auftrag, umgebung, proben, rueck, abschluss,
                              hat_karten ? Rueckfall::verboten : Rueckfall::erlaubt);
}

}  // namespace fieldreel::render
