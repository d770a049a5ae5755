/*
 * Works out which scenes a render request would produce, without rendering. The request form
 * decides the path: the games form is normalised and handled across its recordings, the file form
 * uses one recording. Callers first resolve the recordings and then pass them on for the scenes;
 * both steps return either their result or a ready error answer.
 */
#include "jobs/anfrage_szenen.hpp"

#include "common/json_zugriff.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "jobs/anfrage_text.hpp"
#include "jobs/highlight_job.hpp"
#include "jobs/spiele_form.hpp"
#include "render/anfrage_form.hpp"
#include "render/genauer_weg.hpp"
#include "render/mehrquellen.hpp"
#include "render/mehrquellen_karten.hpp"
#include "render/sponsor_auswahl.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::jobs {

namespace fs = std::filesystem;

HandlerAntwort video_nicht_lesbar(std::string_view text, std::string_view code) {
  return handler_fehler(500, "Das Video ließ sich nicht lesen (" + std::string(text) + ").",
                        code_oder(code, ffmpeg::CODE_RENDER_FEHLER));
}

std::variant<std::vector<fs::path>, HandlerAntwort> anfrage_aufnahmen(const nlohmann::json& koerper, const Orte& orte) {
  if (render::ist_spiele_form(koerper)) return spiele_form_pruefen(koerper, UmfangPflicht::nein, orte.get_videos_dir());
  // A missing src becomes an empty text and a number such as 7 becomes "7", so the 404 answer can
  // quote the value in either case.
  const std::string src = text_von(mitglied(koerper, "src"));
  const auto aufnahme = aufnahme_im_ordner(src, orte.get_videos_dir());
  if (!aufnahme) return handler_fehler(404, "Video nicht gefunden: " + src);
  return std::vector<fs::path>{*aufnahme};
}

std::variant<szenen::SzenenObjekt, HandlerAntwort> anfrage_szenen(const nlohmann::json& koerper,
                                                                  const std::vector<fs::path>& aufnahmen,
                                                                  const Orte& orte, ffmpeg::ProbeCache& proben) {
  try {
    const auto ffmpeg = ffmpeg::find_ffmpeg(orte.get_base_path());
    // The logos are not checked here, so they are looked for only in the data
    // root's own sponsor folder; a card whose logo is missing keeps its length.
    const fs::path logo_ordner = orte.get_sponsoren_dir(Anlegen::nein);
    if (render::ist_spiele_form(koerper)) {
      const nlohmann::json normiert = render::auftrag_normiert(koerper);
      // The same normalised request feeds both the scenes and the cards, so the two steps work
      // from identical input.
      return render::mehrquellen_karten(normiert, render::szenen_mehrquellen(normiert, aufnahmen, ffmpeg, proben),
                                        logo_ordner)
          .plan.szenen;
    }
    // The file form needs at least one recording here, since front() on an empty list is
    // undefined. The cutting probe is used so that a variable-rate source is handled at its chosen
    // raster rate.
    const ffmpeg::ProbeErgebnis probe = proben.quelle_fuer_schnitt(ffmpeg, aufnahmen.front());
    const render::EinzelAnfrage einzel = render::einzel_anfrage_lesen(koerper);
    const szenen::SzenenObjekt szenen = render::szenen_fuer(einzel, probe, aufnahmen.front());
    const auto sponsor = render::sponsor_auswahl(einzel.sponsor, logo_ordner);
    // The cards are placed last because they build on the finished scenes of the request.
    return render::karten_szenen(szenen, probe, sponsor).szenen;
  } catch (const ffmpeg::RenderFehler& fehler) {
    // RenderFehler is itself a runtime error, so its handler must stand before the general one, or
    // its code would be lost.
    return video_nicht_lesbar(fehler.text.empty() ? fehler.code : fehler.text, fehler.code);
  } catch (const szenen::SzenenFehler& fehler) {
    return video_nicht_lesbar(fehler.what(), "");
  } catch (const std::runtime_error& fehler) {
    return video_nicht_lesbar(fehler.what(), "");
  }
}

}  // namespace fieldreel::jobs
