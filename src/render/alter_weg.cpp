/*
 * Renders one highlight video in stages: it picks the scene ranges from the markers, encodes each
 * range into its own file in the working folder, joins those files through a list file, and
 * publishes the result under its final name. The joined video is first written under a working
 * name in the highlights folder, so ziel is touched only once the join has succeeded. One flag
 * gathered over the segments decides whether a licence file is written beside the video.
 */
#include "render/alter_weg.hpp"

#include <system_error>
#include <vector>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/abschnitt_filter.hpp"
#include "render/auftrag.hpp"
#include "render/begleitdateien.hpp"
#include "render/datei_schreiben.hpp"
#include "render/ergebnis_name.hpp"
#include "render/fortschritt_stufen.hpp"
#include "render/render_konstanten.hpp"
#include "render/spiel_angaben.hpp"
#include "render/verbinden.hpp"
#include "render/veroeffentlichen.hpp"
#include "scenes/segmente.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

RenderErgebnis alter_weg(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                         const Rueckmeldung& rueck, ffmpeg::Fortschritt& fortschritt, const fs::path& ordner) {
  // Read without a duration first: choosing the segments needs only the markers, so a request
  // without scenes fails before ffmpeg is started on the source.
  const SpielAngaben vorab = spiel_angaben(auftrag.anfrage, std::nullopt);
  const std::vector<szenen::Segment> segmente =
      szenen::get_highlight_segments(vorab.markers, auftrag.anfrage.gruppe);
  if (segmente.empty()) throw ffmpeg::RenderFehler(CODE_KEINE_SZENEN, std::string(KEINE_SZENEN_TEXT));

  std::optional<double> dauer;
  try {
    dauer = proben.probe_quelle(umgebung.ffmpeg, auftrag.quelle).dauer;
  } catch (const ffmpeg::RenderFehler&) {
    // An unreadable duration does not end the render; spiel_angaben then gets the same empty value
    // as in the first reading.
    dauer = std::nullopt;
  }
  std::optional<Groesse> groesse;
  if (const auto wh = ffmpeg::probe_video_size(umgebung.ffmpeg, auftrag.quelle)) groesse = Groesse{wh->first, wh->second};
  const SpielAngaben spiel = spiel_angaben(auftrag.anfrage, dauer);

  const std::string name = _ergebnis_name(auftrag.anfrage.match_label, umgebung.highlights_ordner);
  const fs::path ziel = umgebung.highlights_ordner / name;
  const fs::path arbeit = umgebung.highlights_ordner / arbeitsname(name);
  try {
    const AuftragVorbereitung vorbereitung =
        _auftrag_vorbereiten(auftrag.anfrage, groesse, ordner, tafel_logo(sponsor_des_auftrags(auftrag, umgebung)),
                             umgebung.schriften);
    ffmpeg::status_melden(rueck.status, STATUS_RENDERN);
    std::vector<fs::path> dateien;
    bool sponsor_gezeigt = false;
    const double anzahl = static_cast<double>(segmente.size());
    for (std::size_t i = 0; i < segmente.size(); ++i) {
      const szenen::Segment& segment = segmente[i];
      const AbschnittFilter filter = _abschnitt_filter(vorbereitung, segment, static_cast<int>(i), spiel.tor_markers,
                                                       uhr_basis_start(spiel, segment.start), ordner, "[0:v]");
      // A single segment that showed the sponsor is enough to require the licence file for the
      // whole video.
      sponsor_gezeigt = sponsor_gezeigt || filter.sponsor_gezeigt;
      const fs::path datei = ordner / segment_dateiname(static_cast<int>(i));
      // Each segment gets an equal share of the progress whatever its length: with four segments,
      // the second one runs from 1/4 to 2/4 of PROZENT_FERTIG.
      ffmpeg::run_ffmpeg({.befehl = segment_befehl(umgebung.ffmpeg, auftrag.quelle, segment.start, segment.end,
                                           filter.graph, filter.eingaben, datei),
                  .dauer_s = segment.end - segment.start,
                  .bei_fortschritt = fortschritt.bereich(PROZENT_FERTIG * static_cast<double>(i) / anzahl,
                                                         PROZENT_FERTIG * static_cast<double>(i + 1) / anzahl),
                  .arbeitsordner = ordner,
                  .abbruch = rueck.abbruch});
      dateien.push_back(datei);
    }
    fortschritt.melden(PROZENT_ALT_GESCHNITTEN);
    const fs::path liste = ordner / "_concat_list.txt";
    // The list keeps the order of the loop above, and that is the order of the scenes in the
    // joined video.
    datei_schreiben(liste, alte_liste_text(dateien), "Datei nicht geschrieben (_concat_list.txt)");
    ffmpeg::run_ffmpeg({.befehl = alter_verbinden_befehl(umgebung.ffmpeg, liste, arbeit), .arbeitsordner = ordner,
                .abbruch = rueck.abbruch});
    veroeffentlichen(arbeit, ziel);
    if (sponsor_gezeigt) {
      std::vector<std::string> ids;
      if (vorbereitung.sponsor_platte && vorbereitung.sponsor_platte->id) ids.push_back(*vorbereitung.sponsor_platte->id);
      lizenz_sidecar_schreiben(ziel, auftrag.anfrage.gespeichert, ids);
    }
    fortschritt.melden(PROZENT_FERTIG);
    // The video is already published, so a folder that cannot be deleted must not throw and turn
    // the success into a failure.
    std::error_code ignoriert;
    fs::remove_all(ordner, ignoriert);
    return RenderErgebnis{name, RenderWeg::alt, std::nullopt};
  } catch (...) {
    // The bare throw passes the original exception on with its type unchanged.
    arbeitsnamen_entfernen(arbeit);
    throw;
  }
}

}  // namespace fieldreel::render
