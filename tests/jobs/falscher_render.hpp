#pragma once
// A stand-in for the renderer of the highlight job queue: it plays a script per
// job label (progress, status codes, gates the test opens, waiting for the
// abort request) and then writes a result file, throws a RenderFehler, or
// throws another exception. It records the calls, the switch each call got and
// how many renders ever ran at once.

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/highlight_warteschlange.hpp"

namespace fieldreel::test {

struct Schritt {
  enum class Art { fortschritt, status, schranke, abbruch_abwarten, musik_holen } art;
  double prozent = 0;
  std::string code;             // status code, or the gate's name
  nlohmann::json werte;
};

Schritt fortschritt(double prozent);
Schritt status(std::string code, nlohmann::json werte = nullptr);
// Blocks until the test opens the gate `name` (see FalscherRender::oeffnen).
Schritt schranke(std::string name);
// Blocks until the queue asks to abort, then throws RenderFehler "abgebrochen".
Schritt abbruch_abwarten();
// Calls the job's music provider as the render does (a failure ends the render)
// and records the bytes it gave.
Schritt musik_holen();

enum class Ende { datei, render_fehler, ausnahme_laufzeit, ausnahme_leer, ausnahme_fremd };

struct Drehbuch {
  std::vector<Schritt> schritte;
  Ende ende = Ende::datei;
  std::string datei;             // the result's name (Ende::datei); written unless leer
  bool datei_schreiben = true;
  std::string fehler_code;       // Ende::render_fehler
  std::string fehler_text;       // Ende::render_fehler and ausnahme_laufzeit
  render::RenderWeg weg = render::RenderWeg::genau;
};

class FalscherRender {
 public:
  explicit FalscherRender(std::filesystem::path highlights_ordner) : ordner_(std::move(highlights_ordner)) {}

  // The script for jobs with this matchLabel (a missing one writes "<label>.mp4").
  void drehbuch(const std::string& label, Drehbuch buch);
  jobs::Renderer renderer(jobs::Faehigkeiten faehig = {});

  // Opens a gate; waits (at most 60 s) until a render has reached it.
  bool angekommen(const std::string& name);
  void oeffnen(const std::string& name);

  std::vector<std::string> aufrufe();
  std::vector<render::RenderWeg> schalter();
  int hoechstens_gleichzeitig();
  // The music each musik_holen step received, in order of the calls.
  std::vector<musik::MusikBytes> musik();

 private:
  render::RenderErgebnis rendern_(const jobs::RenderAuftrag& auftrag, render::RenderWeg schalter,
                                  const render::Rueckmeldung& rueck);

  std::filesystem::path ordner_;
  std::mutex lock_;  // guards everything below
  std::condition_variable geaendert_;
  std::map<std::string, Drehbuch> buecher_;
  std::set<std::string> erreicht_, offen_;
  std::vector<std::string> aufrufe_;
  std::vector<render::RenderWeg> schalter_;
  std::vector<musik::MusikBytes> musik_;
  int gleichzeitig_ = 0, hoechstens_ = 0;
};

}  // namespace fieldreel::test
