#include "jobs/anfrage_szenen.hpp"

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "jobs/highlight_job.hpp"
#include "render/anfrage_form.hpp"
#include "render/genauer_weg.hpp"
#include "render/sponsor_auswahl.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::jobs {

HandlerAntwort video_nicht_lesbar(std::string_view text, std::string_view code) {
  return handler_fehler(500, "Das Video ließ sich nicht lesen (" + std::string(text) + ").",
                        code_oder(code, ffmpeg::CODE_RENDER_FEHLER));
}

std::variant<szenen::SzenenObjekt, HandlerAntwort> anfrage_szenen(const nlohmann::json& koerper,
                                                                  const std::filesystem::path& aufnahme,
                                                                  const Orte& orte, ffmpeg::ProbeCache& proben) {
  try {
    const auto ffmpeg = ffmpeg::find_ffmpeg(orte.get_base_path());
    const ffmpeg::ProbeErgebnis probe = proben.quelle_fuer_schnitt(ffmpeg, aufnahme);
    const render::EinzelAnfrage einzel = render::einzel_anfrage_lesen(koerper);
    const szenen::SzenenObjekt szenen = render::szenen_fuer(einzel, probe, aufnahme);
    // The logos are not checked here, so they are looked for only in the data
    // root's own sponsor folder; a card whose logo is missing keeps its length.
    const auto sponsor = render::sponsor_auswahl(einzel.sponsor, orte.get_sponsoren_dir(Anlegen::nein));
    return render::karten_szenen(szenen, probe, sponsor).szenen;
  } catch (const ffmpeg::RenderFehler& fehler) {
    return video_nicht_lesbar(fehler.text.empty() ? fehler.code : fehler.text, fehler.code);
  } catch (const szenen::SzenenFehler& fehler) {
    return video_nicht_lesbar(fehler.what(), "");
  } catch (const std::runtime_error& fehler) {
    return video_nicht_lesbar(fehler.what(), "");
  }
}

}  // namespace fieldreel::jobs
