/*
 * Measures the two title lines of a recording's highlight and reports for each whether it fits.
 * The recording is resolved first, then both lines are read, and only then is the recording
 * probed, so a bad request costs no probe. The probed size and the requested resolution give the
 * output size, and the lines are measured against that size in the title fonts.
 */
#include "jobs/titel_antwort.hpp"

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "jobs/anfrage_szenen.hpp"
#include "jobs/anfrage_text.hpp"
#include "jobs/spiele_form.hpp"
#include "render/auftrag.hpp"
#include "render/filter_text.hpp"
#include "render/titel_filter.hpp"
#include "render/titel_passung.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

namespace {

// A line of the body: absent and null read as empty; anything else but text is refused.
std::optional<std::string> zeile_lesen(const json& koerper, const char* schluessel) {
  const json& wert = mitglied(koerper, schluessel);
  if (wert.is_null()) return std::string();
  if (!wert.is_string()) return std::nullopt;
  const std::string& text = wert.get_ref<const std::string&>();
  // Too long gives the same nullopt as a wrong type, so the caller answers both with one message.
  // The length is counted in characters, not bytes.
  if (anzahl_zeichen_utf8(text) > TITEL_PASSUNG_MAX_ZEICHEN) return std::nullopt;
  return text;
}

json als_json(const std::string& zeile, const render::ZeilenPassung& passung) {
  return {{"zeile", zeile},
          {"passt", passung.passt},
          {"zeichen", passung.zeichen},
          {"passend", passung.passend},
          {"vollPx", passung.voll_px},
          {"schriftPx", passung.schrift_px}};
}

}  // namespace

HandlerAntwort titel_passung_antwort(const json& koerper, const Orte& orte, ffmpeg::ProbeCache& proben) {
  const std::string src = text_von(mitglied(koerper, "src"));
  const auto aufnahme = aufnahme_im_ordner(src, orte.get_videos_dir());
  if (!aufnahme) return handler_fehler(404, "Video nicht gefunden: " + src);
  const auto oben = zeile_lesen(koerper, "oben");
  const auto unten = zeile_lesen(koerper, "unten");
  // Tests whether the reading succeeded, not whether there is text: an absent line arrives as an
  // empty string and passes.
  if (!oben || !unten) {
    return handler_fehler(400, "oben und unten müssen Text von höchstens " +
                                   std::to_string(TITEL_PASSUNG_MAX_ZEICHEN) + " Zeichen sein.");
  }

  ffmpeg::ProbeErgebnis probe;
  try {
    probe = proben.probe_quelle(ffmpeg::find_ffmpeg(orte.get_base_path()), *aufnahme);
  } catch (const ffmpeg::RenderFehler& fehler) {
    // The code stands in for the text when the error carries none, so the message still names a
    // cause.
    return video_nicht_lesbar(fehler.text.empty() ? fehler.code : fehler.text, fehler.code);
  }
  // A probe can succeed without giving a size. Both values must be present and positive before
  // they are dereferenced for the output size.
  if (!probe.breite || !probe.hoehe || *probe.breite <= 0 || *probe.hoehe <= 0) {
    return video_nicht_lesbar("Bildgröße unbekannt", "");
  }
  const render::Groesse groesse = render::effektive_groesse(
      render::Groesse{*probe.breite, *probe.hoehe}, render::aufloesung_hoehe(mitglied(koerper, "resolution")));
  const auto breite_px = static_cast<double>(groesse.breite);
  const auto hoehe_px = static_cast<double>(groesse.hoehe);

  const render::TitelSchriftDateien dateien =
      render::titel_schrift_dateien(render::SchriftQuelle::system(orte.get_base_path()));
  const std::string oben_zeile = render::titel_oben_zeile(*oben);
  // unten starts as null, so the key is present in the answer even when no second line is drawn.
  json antwort{{"breite", groesse.breite},
               {"hoehe", groesse.hoehe},
               {"oben", als_json(oben_zeile, render::zeile_passung(oben_zeile, render::TitelZeile::oben, dateien,
                                                                   breite_px, hoehe_px))},
               {"unten", nullptr}};
  // The sent text decides whether there is a second line. The headline has no such test and is
  // measured in any case.
  if (render::titel_zeile_hat_text(*unten)) {
    const std::string unten_zeile = render::titel_zeile(*unten);
    antwort["unten"] = als_json(
        unten_zeile, render::zeile_passung(unten_zeile, render::TitelZeile::unten, dateien, breite_px, hoehe_px));
  }
  return {200, std::move(antwort)};
}

}  // namespace fieldreel::jobs
