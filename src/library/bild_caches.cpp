/*
 * Puts match photos and sponsor logos from the object store into local folders and removes old
 * ones. Both request handlers check the whole body first, and only then create folders, download
 * through speicher_datei_laden and answer with local paths. They treat the cache differently: a
 * cached photo saves the download, while a cached logo stands in only when no address was sent or
 * the download failed. File modification times are the state they share with the clean-up
 * functions, which delete what is older than the limit.
 */
#include "library/bild_caches.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "common/datei.hpp"
#include "common/host_endung.hpp"
#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "library/bild_art.hpp"
#include "library/speicher_laden.hpp"
#include "platform/datei.hpp"

namespace fieldreel::library {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

struct FotoAuftrag {
  std::string id;  // as sent
  std::string url;
};

std::string fehler_art_text(const SpeicherFehler& fehler) {
  return (fehler.art == SpeicherFehler::Art::netz ? "Netz: " : "Inhalt: ") + fehler.text;
}

// lies_dateizeiten gives a true value on failure, so a file whose times cannot be read counts as
// not older and is kept.
bool ist_aelter_als(const fs::path& pfad, std::chrono::system_clock::time_point grenze) {
  platform::Dateizeiten zeiten;
  return !platform::lies_dateizeiten(pfad, zeiten) && zeiten.aenderung < grenze;
}

std::chrono::system_clock::time_point tage_vorher(std::chrono::system_clock::time_point jetzt, int tage) {
  return jetzt - std::chrono::hours(24 * tage);
}

// The cached logo's bytes when it is fresh: a file of at most 1 MiB, a PNG the
// render can draw, modified at most 30 days ago.
std::optional<std::string> frisches_logo(const fs::path& pfad) {
  std::string inhalt;
  if (begrenzt_lesen(pfad, SPONSOR_LOGO_MAX_BYTES, inhalt, Verweis::ablehnen) != 0) return std::nullopt;
  if (!ist_zeichenbares_logo(inhalt)) return std::nullopt;
  platform::Dateizeiten zeiten;
  // Unreadable times count as stale here, the opposite of ist_aelter_als: a copy of unknown age is
  // not served.
  if (platform::lies_dateizeiten(pfad, zeiten) ||
      zeiten.aenderung < tage_vorher(std::chrono::system_clock::now(), SPONSOR_CACHE_TAGE))
    return std::nullopt;
  return inhalt;
}

HandlerAntwort logo_antwort(const fs::path& pfad, const std::string& inhalt, bool aus_cache) {
  return HandlerAntwort{200,
                        {{"pfad", pfad.string()},
                         {"ausCache", aus_cache},
                         {"dataUrl", "data:image/png;base64," + base64_schreiben(inhalt)}}};
}

// The member name of objekt when it is a UUID text.
std::optional<std::string> uuid_feld(const json& objekt, const char* name) {
  // The type is tested before get_ref, which would throw on anything but a string. The ids later
  // become folder and file names, so callers must take them only through this check.
  const auto wert = objekt.find(name);
  if (wert == objekt.end() || !wert->is_string() || !ist_uuid_text(wert->get_ref<const std::string&>()))
    return std::nullopt;
  return wert->get<std::string>();
}

std::optional<std::vector<FotoAuftrag>> foto_liste(const json& fotos) {
  if (!fotos.is_array() || fotos.empty() || fotos.size() > FOTOS_MAX) return std::nullopt;
  std::vector<FotoAuftrag> liste;
  for (const json& foto : fotos) {
    if (!foto.is_object()) return std::nullopt;
    const auto id = uuid_feld(foto, "id");
    if (!id) return std::nullopt;
    const auto url = foto.find("url");
    // A missing or non-text url becomes an empty one, so the entry stays in the list and the
    // address check in fotos_bereitlegen decides on it.
    liste.push_back({*id, url != foto.end() && url->is_string() ? url->get<std::string>() : ""});
  }
  return liste;
}

std::size_t alte_loeschen(const fs::path& ordner, std::chrono::system_clock::time_point grenze,
                          std::string_view endung) {
  std::size_t geloescht = 0;
  std::error_code fehler;
  // A folder that is missing or cannot be read sets fehler at once, so the loop does not run and
  // the result is 0. An error while stepping on ends the loop with the count so far.
  for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    const std::string name = it->path().filename().string();
    if (!endet_ohne_gross_klein(name, endung) && !endet_ohne_gross_klein(name, ".teil")) continue;
    std::error_code einzel;
    if (!it->is_regular_file(einzel) || !ist_aelter_als(it->path(), grenze)) continue;
    if (fs::remove(it->path(), einzel)) ++geloescht;
  }
  return geloescht;
}

}  // namespace

HandlerAntwort fotos_bereitlegen(const json& koerper, const Orte& orte, Einstellungen& einstellungen,
                                 const AbrufOptionen& abruf) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  const auto spiel = uuid_feld(koerper, "spielId");
  if (!spiel) return handler_fehler(400, "spielId ist ungültig.");
  const auto fotos = foto_liste(koerper.contains("fotos") ? koerper["fotos"] : json());
  if (!fotos) return handler_fehler(400, "fotos ist ungültig (1 bis 20 Fotos mit id und url).");
  const std::string endung = erlaubte_host_endung(einstellungen);
  for (const FotoAuftrag& foto : *fotos)
    if (!speicher_adresse_erlaubt(foto.url, endung))
      return handler_fehler(400, "Die Adresse eines Fotos ist ungültig.", "foto_adresse");

  try {
    const fs::path ordner = orte.get_fotos_dir() / klein(*spiel);
    fs::create_directories(ordner);
    json pfade = json::object();
    for (const FotoAuftrag& foto : *fotos) {
      // The file name is in lower case, so ids differing only in letter case share one file, while
      // pfade keeps the id as sent so that the caller finds its own keys.
      const fs::path ziel = ordner / (klein(foto.id) + ".jpg");
      if (datei_anfang(ziel, JPEG_KENNUNG.size()).starts_with(JPEG_KENNUNG)) {
        std::error_code ignoriert;
        // The new time restarts the 30 days: a photo loaded 29 days ago and used today stays for
        // 30 more. A failure is ignored, as it only makes the file look older than its last use.
        fs::last_write_time(ziel, fs::file_time_type::clock::now(), ignoriert);
      } else if (const auto fehler = speicher_datei_laden(foto.url, ziel, Speicherart::foto, abruf.speicher)) {
        protokoll("Foto " + foto.id + " von " + speicher_host(foto.url) + " nicht geladen: " + fehler_art_text(*fehler));
        HandlerAntwort antwort = handler_fehler(502, "Ein Foto ließ sich nicht laden.", "foto_laden");
        antwort.koerper["foto"] = foto.id;
        return antwort;
      }
      pfade[foto.id] = ziel.string();
    }
    return HandlerAntwort{200, {{"pfade", std::move(pfade)}}};
  } catch (const fs::filesystem_error& fehler) {
    return speichern_fehlgeschlagen(fehler.code());
  }
}

HandlerAntwort sponsor_logo_bereitlegen(const json& koerper, const Orte& orte, Einstellungen& einstellungen,
                                        const AbrufOptionen& abruf) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  const auto id = uuid_feld(koerper, "sponsorId");
  if (!id) return handler_fehler(400, "sponsorId ist ungültig.");
  const auto url_it = koerper.find("url");
  const bool hat_url = url_it != koerper.end() && !url_it->is_null();
  // The order matters: get<std::string> throws on a non-string, so is_string must be tested first.
  // A null url already counts as absent.
  if (hat_url && (!url_it->is_string() ||
                  !speicher_adresse_erlaubt(url_it->get<std::string>(), erlaubte_host_endung(einstellungen))))
    return handler_fehler(400, "Die Adresse des Sponsor-Logos ist ungültig.", "sponsor_adresse");

  try {
    const fs::path ordner = orte.get_sponsoren_dir();
    fs::create_directories(ordner);
    const fs::path ziel = ordner / (klein(*id) + ".png");
    if (!hat_url) {
      if (const auto inhalt = frisches_logo(ziel)) return logo_antwort(ziel, *inhalt, true);
      return handler_fehler(404, "Das Sponsor-Logo liegt nicht auf diesem Rechner.", "sponsor_logo_fehlt");
    }
    const std::string url = url_it->get<std::string>();
    const auto fehler = speicher_datei_laden(url, ziel, Speicherart::logo, abruf.speicher);
    if (!fehler) {
      std::string inhalt;
      // The answer carries the image itself, so the new file is read back from disk; a read error
      // number becomes an error_code, the form speichern_fehlgeschlagen takes.
      if (const int lesefehler = begrenzt_lesen(ziel, SPONSOR_LOGO_MAX_BYTES, inhalt); lesefehler != 0)
        return speichern_fehlgeschlagen(std::error_code(lesefehler, std::generic_category()));
      return logo_antwort(ziel, inhalt, false);
    }
    protokoll("Sponsor-Logo " + *id + " von " + speicher_host(url) + " nicht geladen: " + fehler_art_text(*fehler));
    // The old copy is tried before the kind of failure matters, so a 422 or 502 goes out only when
    // no fresh logo is left.
    if (const auto inhalt = frisches_logo(ziel)) return logo_antwort(ziel, *inhalt, true);
    if (fehler->art == SpeicherFehler::Art::inhalt)
      return handler_fehler(422, "Das Sponsor-Logo ist kein PNG bis 1 MB.", "sponsor_logo_format");
    return handler_fehler(502, "Das Sponsor-Logo ließ sich nicht laden.", "sponsor_logo_laden");
  } catch (const fs::filesystem_error& fehler) {
    return speichern_fehlgeschlagen(fehler.code());
  }
}

std::size_t raeume_foto_cache(const Orte& orte, std::chrono::system_clock::time_point jetzt) {
  const fs::path fotos = orte.get_fotos_dir(Anlegen::nein);
  const auto grenze = tage_vorher(jetzt, FOTO_CACHE_TAGE);
  std::size_t geloescht = 0;
  std::error_code fehler;
  for (fs::directory_iterator it(fotos, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    std::error_code einzel;
    // is_directory follows links, so the second test keeps the clean-up from deleting files in a
    // folder that a link points to.
    if (!it->is_directory(einzel) || it->is_symlink(einzel)) continue;
    geloescht += alte_loeschen(it->path(), grenze, ".jpg");
    // fs::remove deletes a directory only when it is empty, so a photo that arrives after the
    // is_empty test keeps its folder.
    if (fs::is_empty(it->path(), einzel) && !einzel) fs::remove(it->path(), einzel);
  }
  return geloescht;
}

std::size_t raeume_sponsor_cache(const Orte& orte, std::chrono::system_clock::time_point jetzt) {
  return alte_loeschen(orte.get_sponsoren_dir(Anlegen::nein), tage_vorher(jetzt, SPONSOR_CACHE_TAGE), ".png");
}

}  // namespace fieldreel::library
