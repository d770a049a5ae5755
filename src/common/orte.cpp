#include "common/orte.hpp"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/json_lesen.hpp"
#include "common/text.hpp"

namespace fieldreel {

namespace {

fs::path angelegt(fs::path ordner) {
  fs::create_directories(ordner);
  return ordner;
}

fs::path umgebungs_ordner(const char* name) {
  const char* wert = std::getenv(name);
  if (wert == nullptr || *wert == '\0') return {};
  fs::path pfad(wert);
  return pfad.is_absolute() ? pfad : fs::path{};
}

}  // namespace

Orte::Orte(fs::path programm_ordner, fs::path home, Bauart bauart, fs::path lokale_daten)
    : programm_ordner_(fs::absolute(programm_ordner).lexically_normal()),
      home_(fs::absolute(home).lexically_normal()),
      lokale_daten_(lokale_daten.empty() ? home_ / ".local" / "state" : std::move(lokale_daten)),
      bauart_(bauart) {
  // lexically_normal keeps a trailing separator as an empty last element; drop it
  // so that comparisons with the program folder see one spelling.
  if (!programm_ordner_.has_filename()) programm_ordner_ = programm_ordner_.parent_path();
  if (!home_.has_filename()) home_ = home_.parent_path();
}

Orte::Orte(Orte&& andere) noexcept
    : programm_ordner_(std::move(andere.programm_ordner_)),
      home_(std::move(andere.home_)),
      lokale_daten_(std::move(andere.lokale_daten_)),
      bauart_(andere.bauart_) {}

Orte Orte::fuer_diesen_prozess() {
  std::error_code fehler;
  fs::path programm = fs::read_symlink("/proc/self/exe", fehler).parent_path();
  if (fehler || programm.empty()) programm = fs::current_path();
  fs::path home = umgebungs_ordner("HOME");
  if (home.empty()) home = fs::current_path();
  const Bauart bauart = fs::exists(programm / ".gepackt", fehler) ? Bauart::gepackt : Bauart::entwicklung;
  return Orte(programm, home, bauart, umgebungs_ordner("XDG_STATE_HOME"));
}

fs::path Orte::dokumente_fieldreel() const { return home_ / "Documents" / "Fieldreel"; }

fs::path Orte::daten_ordner() const {
  if (ist_gepackt()) return dokumente_fieldreel();
  return programm_ordner_.parent_path() / "entwicklungsdaten";
}

fs::path Orte::ordner_(const char* name, Anlegen anlegen) const {
  fs::path ordner = daten_ordner() / name;
  return anlegen == Anlegen::ja ? angelegt(ordner) : ordner;
}

fs::path Orte::get_videos_dir() const {
  if (!ist_gepackt()) {
    std::error_code fehler;
    fs::path eigene = daten_ordner() / "Videos";
    if (fs::is_directory(eigene, fehler)) return eigene;
  }
  return angelegt(dokumente_fieldreel() / "Videos");
}

fs::path Orte::get_highlights_dir() const { return ordner_("Highlights", Anlegen::ja); }
fs::path Orte::get_export_dir() const { return angelegt(get_highlights_dir() / "Export"); }
fs::path Orte::get_vorschau_dir() const { return ordner_("Vorschau", Anlegen::ja); }
fs::path Orte::get_ton_dir() const { return ordner_("Ton", Anlegen::ja); }
fs::path Orte::get_fotos_dir(Anlegen anlegen) const { return ordner_("Fotos", anlegen); }
fs::path Orte::get_sponsoren_dir(Anlegen anlegen) const { return ordner_("Sponsoren", anlegen); }
fs::path Orte::get_musik_eigen_dir(Anlegen anlegen) const { return ordner_("EigeneMusik", anlegen); }
fs::path Orte::get_vordrucke_dir(Anlegen anlegen) const { return ordner_("Vordrucke", anlegen); }
fs::path Orte::get_sicherung_dir(Anlegen anlegen) const { return ordner_("Sicherung", anlegen); }

fs::path Orte::profil_ordner() const {
  return angelegt(dokumente_fieldreel() / "Programmdaten" / "Profil");
}

fs::path Orte::protokoll_ordner() const {
  if (ist_store()) return dokumente_fieldreel() / "Programmdaten" / "Protokoll";
  return lokale_daten_ / "Fieldreel";
}

fs::path Orte::settings_path() const {
  return angelegt(get_videos_dir().parent_path()) / "einstellungen.json";
}

fs::path Orte::fassungen_pfad() const {
  return angelegt(get_videos_dir().parent_path()) / "fassungen.json";
}

std::string Orte::version() const { return read_current_version(programm_ordner_); }

const std::string& Orte::kanal() const {
  std::call_once(kanal_gelesen_, [this] { kanal_ = lies_kanal(programm_ordner_); });
  return kanal_;
}

std::string read_current_version(const fs::path& base_path) {
  auto inhalt = datei_lesen((base_path / "version.txt").string());
  if (!inhalt) return "0.0.0";
  std::string_view text = trimmen(*inhalt);
  return text.empty() ? "0.0.0" : std::string(text);
}

std::string lies_kanal(const fs::path& base_path) {
  auto gelesen = json_aus_datei(base_path / "build_info.json");
  const auto* info_zeiger = std::get_if<nlohmann::json>(&gelesen);
  if (info_zeiger == nullptr || !info_zeiger->is_object()) return KANAL_STANDARD;
  const nlohmann::json& info = *info_zeiger;
  // A build_info.json left over from another build never counts.
  auto version = info.find("version");
  std::string version_text;
  if (version != info.end()) {
    version_text = version->is_string() ? version->get<std::string>() : version->dump();
  }
  if (std::string(trimmen(version_text)) != read_current_version(base_path)) return KANAL_STANDARD;
  auto kanal = info.find("kanal");
  if (kanal == info.end() || !kanal->is_string()) return KANAL_STANDARD;
  const auto& wert = kanal->get_ref<const std::string&>();
  return wert == "store" ? "store" : KANAL_STANDARD;
}

}  // namespace fieldreel
