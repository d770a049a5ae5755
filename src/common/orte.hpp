#pragma once
// Where the program's own files lie (the program folder), where the user's files
// lie (the data root and its folders), and which version and channel this build is.
//
// Folder look-ups are done on every call, so a folder deleted while the program
// runs is created again on the next use. Failing to create a folder throws
// std::filesystem::filesystem_error: that is a failure of the caller's operation.
// Thread-safe: an Orte is immutable after construction apart from the channel,
// which is read once under a once-flag.

#include <filesystem>
#include <mutex>
#include <string>

namespace fieldreel {

namespace fs = std::filesystem;

// Whether a look-up may create the folder it names.
enum class Anlegen { ja, nein };

// Whether this is the installed package or a run from the build tree.
enum class Bauart { gepackt, entwicklung };

inline constexpr const char* KANAL_STANDARD = "direkt";

// The session's XDG base folders; an empty one takes its default below home.
struct XdgOrdner {
  fs::path zustand;        // $XDG_STATE_HOME, default home/.local/state: the log outside the store channel
  fs::path konfiguration;  // $XDG_CONFIG_HOME, default home/.config: user-dirs.dirs
  fs::path cache;          // $XDG_CACHE_HOME, default home/.cache: the program's cache folder
  fs::path daten;          // $XDG_DATA_HOME, default home/.local/share: the desktop's trash
};

// The installation facts of one process. Start-up builds one and passes it down.
class Orte {
 public:
  // programm_ordner: the folder with the interface files, version.txt, build_info.json.
  // home: the user's home folder. xdg: the base folders of the session. The
  // data root is chosen once here (see dokumente_fieldreel).
  Orte(fs::path programm_ordner, fs::path home, Bauart bauart, XdgOrdner xdg = {});

  // The facts of this process: the folder of /proc/self/exe, $HOME,
  // $XDG_STATE_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME, $XDG_DATA_HOME and the marker file ".gepackt" that the
  // installation puts beside the program.
  static Orte fuer_diesen_prozess();

  Orte(const Orte&) = delete;
  Orte& operator=(const Orte&) = delete;
  Orte(Orte&& andere) noexcept;

  const fs::path& get_base_path() const { return programm_ordner_; }
  bool ist_gepackt() const { return bauart_ == Bauart::gepackt; }

  // The data root: Fieldreel in the desktop's documents folder (XDG_DOCUMENTS_DIR
  // of user-dirs.dirs, so ~/Dokumente on a German desktop), or in home/Documents
  // when none is named there. An existing home/Documents/Fieldreel that holds
  // anything stays the data root, so that no coach's recordings seem lost.
  const fs::path& dokumente_fieldreel() const { return daten_wurzel_; }

  fs::path get_videos_dir() const;
  fs::path get_highlights_dir() const;
  fs::path get_export_dir() const;
  fs::path get_vorschau_dir() const;
  fs::path get_ton_dir() const;
  fs::path get_fotos_dir(Anlegen anlegen = Anlegen::ja) const;
  fs::path get_sponsoren_dir(Anlegen anlegen = Anlegen::ja) const;
  fs::path get_musik_eigen_dir(Anlegen anlegen = Anlegen::ja) const;
  fs::path get_vordrucke_dir(Anlegen anlegen = Anlegen::ja) const;
  fs::path get_sicherung_dir(Anlegen anlegen = Anlegen::ja) const;
  fs::path profil_ordner() const;
  fs::path protokoll_ordner() const;
  // Fieldreel in the XDG cache folder: the program's own scratch space (render
  // working folders), which nobody else cleans up while it is in use. Not created.
  fs::path cache_ordner() const;
  // Trash in the XDG data folder: the desktop's home trash, where deleted
  // recordings go (platform/papierkorb.hpp). Not created here.
  const fs::path& papierkorb_ordner() const { return papierkorb_; }

  // einstellungen.json in the folder that holds the video folder (created when missing).
  fs::path settings_path() const;
  // fassungen.json; its lock file is the same name with the extension ".sperre".
  fs::path fassungen_pfad() const;

  // The folder that holds the data folders other than Videos: the data root when
  // packaged; in a development run a folder beside the program folder, so that
  // the server's catch-all root never exposes backups, forms or settings.
  fs::path daten_ordner() const;

  // version.txt of the program folder, trimmed; "0.0.0" when empty or unreadable.
  std::string version() const;
  // "direkt" or "store", read once and then remembered.
  const std::string& kanal() const;
  bool ist_store() const { return kanal() == "store"; }

 private:
  fs::path ordner_(const char* name, Anlegen anlegen) const;

  fs::path programm_ordner_;
  fs::path home_;
  fs::path lokale_daten_;
  fs::path cache_;
  fs::path papierkorb_;
  fs::path daten_wurzel_;
  Bauart bauart_;
  mutable std::once_flag kanal_gelesen_;
  mutable std::string kanal_;
};

// The version text of version.txt in base_path: whole file, trimmed; "0.0.0" when
// it is empty or cannot be read.
std::string read_current_version(const fs::path& base_path);

// "direkt" or "store" from build_info.json in base_path; a file whose version
// differs from version.txt, an unknown channel or any read failure gives "direkt".
std::string lies_kanal(const fs::path& base_path);

}  // namespace fieldreel
