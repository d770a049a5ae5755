/*
 * Plays a prepared script for each render call the queue makes. The queue gets a callable that
 * looks up the script by the job's label, goes through its steps in order and then ends as the
 * script says: with a file, an error or a foreign exception. The test thread and the render
 * threads meet in two sets of names, one for gates reached and one for gates opened, guarded by
 * one mutex and announced through one condition variable. Scripts have to be set before their job
 * starts, since each call copies its script at the beginning.
 */
#include "falscher_render.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "ffmpeg/render_fehler.hpp"

namespace fieldreel::test {

namespace fs = std::filesystem;

Schritt fortschritt(double prozent) { return Schritt{Schritt::Art::fortschritt, prozent, {}, nullptr}; }
Schritt status(std::string code, nlohmann::json werte) {
  return Schritt{Schritt::Art::status, 0, std::move(code), std::move(werte)};
}
// A gate's name travels in the code field, which a status step uses for its status code.
Schritt schranke(std::string name) { return Schritt{Schritt::Art::schranke, 0, std::move(name), nullptr}; }
Schritt abbruch_abwarten() { return Schritt{Schritt::Art::abbruch_abwarten, 0, {}, nullptr}; }
Schritt musik_holen() { return Schritt{Schritt::Art::musik_holen, 0, {}, nullptr}; }

void FalscherRender::drehbuch(const std::string& label, Drehbuch buch) {
  std::lock_guard<std::mutex> sperre(lock_);
  buecher_[label] = std::move(buch);
}

// The callable keeps a pointer to this object, which must therefore outlive the queue that uses
// it.
jobs::Renderer FalscherRender::renderer(jobs::Faehigkeiten faehig) {
  return jobs::Renderer{[this](const jobs::RenderAuftrag& auftrag, render::RenderWeg schalter,
                               const render::Rueckmeldung& rueck) { return rendern_(auftrag, schalter, rueck); },
                        faehig};
}

bool FalscherRender::angekommen(const std::string& name) {
  std::unique_lock<std::mutex> sperre(lock_);
  // Names are never removed from erreicht_, so a gate reached before this call returns true at
  // once. After 60 s without it the result is false.
  return geaendert_.wait_for(sperre, std::chrono::seconds(60), [&] { return erreicht_.contains(name); });
}

void FalscherRender::oeffnen(const std::string& name) {
  {
    std::lock_guard<std::mutex> sperre(lock_);
    // A gate stays open for good. Opening it before a render arrives is fine: that render then
    // passes without waiting.
    offen_.insert(name);
  }
  geaendert_.notify_all();
}

std::vector<std::string> FalscherRender::aufrufe() {
  std::lock_guard<std::mutex> sperre(lock_);
  return aufrufe_;
}

std::vector<render::RenderWeg> FalscherRender::schalter() {
  std::lock_guard<std::mutex> sperre(lock_);
  return schalter_;
}

std::vector<musik::MusikBytes> FalscherRender::musik() {
  std::lock_guard<std::mutex> sperre(lock_);
  return musik_;
}

int FalscherRender::hoechstens_gleichzeitig() {
  std::lock_guard<std::mutex> sperre(lock_);
  return hoechstens_;
}

render::RenderErgebnis FalscherRender::rendern_(const jobs::RenderAuftrag& auftrag, render::RenderWeg schalter,
                                                const render::Rueckmeldung& rueck) {
  Drehbuch buch;
  {
    std::lock_guard<std::mutex> sperre(lock_);
    aufrufe_.push_back(auftrag.label);
    schalter_.push_back(schalter);
    // The count goes up before the comparison, so this call is included: a second render that
    // starts while one runs raises the maximum to 2.
    hoechstens_ = std::max(hoechstens_, ++gleichzeitig_);
    const auto it = buecher_.find(auftrag.label);
    if (it != buecher_.end()) {
      buch = it->second;
    } else {
      buch.datei = auftrag.label + ".mp4";
    }
  }
  // The destructor lowers the count on every way out, including the exceptions thrown below.
  // Without it a failed render would count as running for ever.
  struct Ausgang {
    FalscherRender* render;
    ~Ausgang() {
      std::lock_guard<std::mutex> sperre(render->lock_);
      --render->gleichzeitig_;
    }
  } ausgang{this};

  for (const Schritt& schritt : buch.schritte) {
    switch (schritt.art) {
      case Schritt::Art::fortschritt: rueck.fortschritt(schritt.prozent); break;
      case Schritt::Art::status: rueck.status(schritt.code, schritt.werte); break;
      case Schritt::Art::schranke: {
        std::unique_lock<std::mutex> sperre(lock_);
        erreicht_.insert(schritt.code);
        geaendert_.notify_all();
        // Waiting releases the mutex, so the test can open the gate and other renders can go on.
        geaendert_.wait(sperre, [&] { return offen_.contains(schritt.code); });
        break;
      }
      case Schritt::Art::musik_holen: {
        if (!auftrag.musik_anbieter) throw ffmpeg::RenderFehler("musik_nicht_geladen", "keine Musikquelle");
        // The provider is called without the mutex. If it throws, nothing is recorded and the
        // exception ends the render.
        musik::MusikBytes bytes = auftrag.musik_anbieter();
        std::lock_guard<std::mutex> sperre(lock_);
        musik_.push_back(std::move(bytes));
        break;
      }
      case Schritt::Art::abbruch_abwarten:
        {
          std::lock_guard<std::mutex> sperre(lock_);
          // Makes this step visible as a gate called "abbruch", so a test can wait for it with
          // angekommen before it cancels.
          erreicht_.insert("abbruch");
        }
        geaendert_.notify_all();
        while (!rueck.abbruch()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        throw ffmpeg::RenderFehler(ffmpeg::CODE_ABGEBROCHEN, "Abgebrochen");
    }
  }

  switch (buch.ende) {
    case Ende::datei: break;
    case Ende::render_fehler: throw ffmpeg::RenderFehler(buch.fehler_code, buch.fehler_text);
    case Ende::ausnahme_laufzeit: throw std::runtime_error(buch.fehler_text);
    case Ende::ausnahme_leer: throw std::logic_error("");
    // An int is not derived from std::exception, so only a catch-all handler can stop it.
    case Ende::ausnahme_fremd: throw 42;
  }
  if (buch.datei_schreiben) {
    std::string name = buch.datei;
    // Backslashes are turned only for the path on disk: "a\b.mp4" is written to "a/b.mp4", while
    // the result still reports the name as the script gave it.
    std::replace(name.begin(), name.end(), '\\', '/');
    const fs::path ziel = ordner_ / name;
    fs::create_directories(ziel.parent_path());
    std::ofstream(ziel, std::ios::binary) << "video";
  }
  return render::RenderErgebnis{buch.datei, buch.weg, std::nullopt};
}

}  // namespace fieldreel::test
