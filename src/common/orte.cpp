/*
 * Works out the folders of one process and reads its version and channel from the program folder.
 * fuer_diesen_prozess gathers the executable's folder, the environment and the marker file; the
 * constructor turns them into fixed roots and chooses the data root by looking at the disk. The
 * folder getters join names to these roots on each call and create the folder where asked.
 * Packaged runs keep their data below the data root, while development runs mostly use a folder
 * beside the program folder.
 */
#include "common/orte.hpp"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/datei.hpp"
#include "common/dateinamen.hpp"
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
  // An empty or relative value is treated as unset, as the XDG base directory rules ask; the empty
  // path returned makes the caller take its default.
  if (wert == nullptr || *wert == '\0') return {};
  fs::path pfad(wert);
  return pfad.is_absolute() ? pfad : fs::path{};
}

// user-dirs.dirs is a few lines; anything larger is no such file.
constexpr std::size_t USER_DIRS_HOECHSTENS_BYTES = 64 * 1024;

// The value of XDG_DOCUMENTS_DIR in the text of user-dirs.dirs, as xdg-user-dirs
// writes it: "$HOME/<relative>" or "/<absolute>" in double quotes, with
// backslash escapes. Empty when the line is missing or in any other form, and
// when it names home itself (the desktop's way to say "no documents folder").
fs::path dokumente_aus_user_dirs(std::string_view text, const fs::path& home) {
  fs::path gefunden;
  for (std::string_view zeile : zeilen_von(text)) {
    zeile = trimmen(zeile);
    constexpr std::string_view schluessel = "XDG_DOCUMENTS_DIR=";
    if (!zeile.starts_with(schluessel)) continue;
    std::string_view wert = zeile.substr(schluessel.size());
    // The size check keeps a lone quote from passing as both the opening and the closing one,
    // which would make size() - 2 below wrap around.
    if (wert.size() < 2 || wert.front() != '"' || wert.back() != '"') continue;
    wert = wert.substr(1, wert.size() - 2);
    std::string entkommen;
    for (std::size_t i = 0; i < wert.size(); ++i) {
      // A backslash gives way to the character after it, so Meine\$Akten becomes Meine$Akten; a
      // backslash at the very end has nothing to escape and stays.
      if (wert[i] == '\\' && i + 1 < wert.size()) ++i;
      entkommen += wert[i];
    }
    std::string_view pfad = entkommen;
    fs::path kandidat;
    if (pfad.starts_with("$HOME/")) {
      // relative_path drops further leading slashes: "$HOME//x" leaves "/x" here, and joining an
      // absolute path would throw home away.
      kandidat = home / fs::path(pfad.substr(6)).relative_path();
    } else if (pfad.starts_with("/")) {
      kandidat = fs::path(pfad);
    } else {
      continue;
    }
    kandidat = kandidat.lexically_normal();
    // Normalising keeps a trailing slash as an empty last element. "$HOME/" with home /home/a
    // gives "/home/a/", which is cut to "/home/a" and so compares equal to home below.
    if (!kandidat.has_filename()) kandidat = kandidat.parent_path();
    // The last assignment counts, as in the shell that sources the file.
    gefunden = kandidat == home ? fs::path{} : kandidat;
  }
  return gefunden;
}

// Whether a folder exists and holds any entry.
bool hat_inhalt(const fs::path& ordner) {
  std::error_code fehler;
  // A folder that is missing or cannot be opened sets fehler and counts as empty instead of
  // throwing.
  fs::directory_iterator eintraege(ordner, fehler);
  return !fehler && eintraege != fs::directory_iterator{};
}

// The old folder is checked before user-dirs.dirs is even read, so it wins once it holds
// something. Otherwise, with home /home/a and the entry "$HOME/Dokumente", the result is
// /home/a/Dokumente/Fieldreel; a failed read or no usable entry leads back to the old place.
fs::path daten_wurzel_waehlen(const fs::path& home, const fs::path& konfiguration) {
  const fs::path bisher = home / "Documents" / "Fieldreel";
  if (hat_inhalt(bisher)) return bisher;
  std::string text;
  if (begrenzt_lesen(konfiguration / "user-dirs.dirs", USER_DIRS_HOECHSTENS_BYTES, text) != 0) return bisher;
  const fs::path dokumente = dokumente_aus_user_dirs(text, home);
  return dokumente.empty() ? bisher : dokumente / "Fieldreel";
}

}  // namespace

Orte::Orte(fs::path programm_ordner, fs::path home, Bauart bauart, XdgOrdner xdg)
    : programm_ordner_(fs::absolute(programm_ordner).lexically_normal()),
      home_(fs::absolute(home).lexically_normal()),
      bauart_(bauart) {
  // lexically_normal keeps a trailing separator as an empty last element; drop it
  // so that comparisons with the program folder see one spelling.
  if (!programm_ordner_.has_filename()) programm_ordner_ = programm_ordner_.parent_path();
  if (!home_.has_filename()) home_ = home_.parent_path();
  // home_ must have its final form by now: the defaults are built from it, and
  // daten_wurzel_waehlen compares the documents folder with it as a path without a trailing slash.
  lokale_daten_ = xdg.zustand.empty() ? home_ / ".local" / "state" : std::move(xdg.zustand);
  cache_ = xdg.cache.empty() ? home_ / ".cache" : std::move(xdg.cache);
  papierkorb_ = (xdg.daten.empty() ? home_ / ".local" / "share" : std::move(xdg.daten)) / "Trash";
  daten_wurzel_ = daten_wurzel_waehlen(home_, xdg.konfiguration.empty() ? home_ / ".config" : xdg.konfiguration);
}

// Written out because std::once_flag can be neither copied nor moved. The new object starts with a
// fresh flag and an empty kanal_, so it reads the channel on its own first use even if andere had
// already done so.
Orte::Orte(Orte&& andere) noexcept
    : programm_ordner_(std::move(andere.programm_ordner_)),
      home_(std::move(andere.home_)),
      lokale_daten_(std::move(andere.lokale_daten_)),
      cache_(std::move(andere.cache_)),
      papierkorb_(std::move(andere.papierkorb_)),
      daten_wurzel_(std::move(andere.daten_wurzel_)),
      bauart_(andere.bauart_) {}

Orte Orte::fuer_diesen_prozess() {
  std::error_code fehler;
  // On failure read_symlink returns an empty path, whose parent is empty too; the current folder
  // then stands in.
  fs::path programm = fs::read_symlink("/proc/self/exe", fehler).parent_path();
  if (fehler || programm.empty()) programm = fs::current_path();
  fs::path home = umgebungs_ordner("HOME");
  if (home.empty()) home = fs::current_path();
  // An error while looking for the marker reads as "not there", so such a run counts as a
  // development one.
  const Bauart bauart = fs::exists(programm / ".gepackt", fehler) ? Bauart::gepackt : Bauart::entwicklung;
  return Orte(programm, home, bauart,
              XdgOrdner{.zustand = umgebungs_ordner("XDG_STATE_HOME"),
                        .konfiguration = umgebungs_ordner("XDG_CONFIG_HOME"),
                        .cache = umgebungs_ordner("XDG_CACHE_HOME"),
                        .daten = umgebungs_ordner("XDG_DATA_HOME")});
}

fs::path Orte::daten_ordner() const {
  if (ist_gepackt()) return dokumente_fieldreel();
  return programm_ordner_.parent_path() / "entwicklungsdaten";
}

fs::path Orte::ordner_(const char* name, Anlegen anlegen) const {
  fs::path ordner = daten_ordner() / name;
  return anlegen == Anlegen::ja ? angelegt(ordner) : ordner;
}

// A development run uses its own Videos folder only when that already exists; otherwise it shares
// the one in the data root. settings_path and fassungen_pfad follow this choice, because they take
// the parent of the folder returned here.
fs::path Orte::get_videos_dir() const {
  if (!ist_gepackt()) {
    std::error_code fehler;
    fs::path eigene = daten_ordner() / "Videos";
    if (fs::is_directory(eigene, fehler)) return eigene;
  }
  return angelegt(dokumente_fieldreel() / "Videos");
}

fs::path Orte::get_highlights_dir() const { return ordner_("Highlights", Anlegen::ja); }
fs::path Orte::get_export_dir() const { return angelegt(get_highlights_dir() / EXPORT_ORDNER); }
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
  // ist_store may trigger the first read of the channel. Neither folder is created here;
  // Protokollstrom does that when it opens the log.
  if (ist_store()) return dokumente_fieldreel() / "Programmdaten" / "Protokoll";
  return lokale_daten_ / "Fieldreel";
}

fs::path Orte::cache_ordner() const { return cache_ / "Fieldreel"; }

fs::path Orte::settings_path() const {
  return angelegt(get_videos_dir().parent_path()) / "einstellungen.json";
}

fs::path Orte::fassungen_pfad() const {
  return angelegt(get_videos_dir().parent_path()) / "fassungen.json";
}

std::string Orte::version() const { return read_current_version(programm_ordner_); }

const std::string& Orte::kanal() const {
  // Threads that arrive during the first read wait for it. Afterwards kanal_ no longer changes,
  // which is why a reference to it can be handed out without a lock.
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
  // A version that is no string is compared by its JSON text, so the number 1.5 can match a
  // version.txt holding 1.5. A missing one stays empty and never matches, since
  // read_current_version gives at least "0.0.0".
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
