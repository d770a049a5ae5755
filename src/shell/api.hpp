#pragma once
// The bridges of the two windows: `Api` for the main window's interface and
// `PlayerApi` for the player window, whose page may only switch full screen.
//
// Main thread only (calls arrive from the window's bridge). Slow work (the
// light probe, the file manager on the session bus) runs on worker threads
// that answer through their Antwort; nothing blocks the window. No method
// opens an address, file or program the page supplies: the pages are fixed
// addresses, and the folder methods, the player window's video and the
// save-as copy use only the last path component of the name they get, in the
// highlights folder (speichern_unter.hpp). The copy's target is the path the
// user chose in the native dialog, never one the page sends.

#include <memory>
#include <string>
#include <vector>

#include "shell/bruecke.hpp"

namespace fieldreel {
class Einstellungen;
class Orte;
}  // namespace fieldreel

namespace fieldreel::shell {

class Fenster;
class Api;

// The maker's four pages, opened in the user's browser.
inline constexpr const char* HANDBUCH_ADRESSE = "https://fieldreel.de/handbuch";
inline constexpr const char* KURZREFERENZ_ADRESSE = "https://fieldreel.de/kurzreferenz";
inline constexpr const char* ANALYSEN_ADRESSE = "https://fieldreel.de/analysen";
inline constexpr const char* WEBSEITE_ADRESSE = "https://fieldreel.de";

// Settings key: the day (YYYY-MM-DD) the user was asked about an older installation.
inline constexpr const char* ALTE_INSTALLATION_GEFRAGT_SCHLUESSEL = "storeAlteInstallationGefragt";

// The player window's bridge: toggle_player_fullscreen, as the main window's.
class PlayerApi : public Bruecke {
 public:
  explicit PlayerApi(Api& api) : api_(api) {}
  std::vector<std::string> methoden() const override;
  void aufrufen(const std::string& methode, const nlohmann::json& argumente, Antwort antwort) override;

 private:
  Api& api_;
};

// The main window's bridge. Borrows the places, the settings and the main
// window, which must outlive it; owns the player window.
class Api : public Bruecke {
 public:
  // `herkunft`: the origin of the interface ("http://127.0.0.1:8000"); the
  // player window shows herkunft + "/player.html", with "?datei=" and the
  // highlight video when open_player_window names one.
  Api(const Orte& orte, Einstellungen& einstellungen, Fenster& hauptfenster, std::string herkunft);
  ~Api() override;

  std::vector<std::string> methoden() const override;
  void aufrufen(const std::string& methode, const nlohmann::json& argumente, Antwort antwort) override;

  // Closes the player window, if any (with the main window).
  void spielerfenster_schliessen();
  // Full screen on or off; false without a player window.
  bool spieler_vollbild_umschalten();

 private:
  struct Methode;
  // Every method of the page in one table: its name and what it does.
  static const std::vector<Methode>& methodentabelle();

  nlohmann::json alte_installation() const;
  void spielerfenster_oeffnen(const nlohmann::json& argumente);
  void highlight_speichern_unter(const nlohmann::json& argumente, Antwort antwort) const;
  void videofakten_liefern(const nlohmann::json& argumente, Antwort antwort) const;
  void highlights_zeigen(const nlohmann::json& argumente) const;

  const Orte& orte_;
  Einstellungen& einstellungen_;
  Fenster& hauptfenster_;
  std::string herkunft_;
  PlayerApi spieler_api_;
  std::unique_ptr<Fenster> spielerfenster_;
};

}  // namespace fieldreel::shell
