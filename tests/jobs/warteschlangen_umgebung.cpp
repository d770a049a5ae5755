/*
 * Gives each queue test its own highlight queue on top of the base fixture's installation. SetUp
 * runs the base first because the renderer, the settings file and the queue use its folders, and
 * it creates the renderer before the queue, which takes its render function from render_. Tests
 * may swap the queue through neue_warteschlange, then build requests, wait, and look jobs up by
 * id.
 */
#include "warteschlangen_umgebung.hpp"

#include <chrono>

namespace fieldreel::test {

void WarteschlangenUmgebung::SetUp() {
  AnfrageUmgebung::SetUp();
  render_ = std::make_unique<FalscherRender>(highlights());
  einstellungen_ = std::make_unique<Einstellungen>(wurzel_ / "einstellungen.json");
  neue_warteschlange();
}

void WarteschlangenUmgebung::TearDown() {
  // The queue goes before the base class cleans up, because it was built on the installation's
  // folders and belegungen_.
  warteschlange_.reset();
  AnfrageUmgebung::TearDown();
}

jobs::HighlightWarteschlange& WarteschlangenUmgebung::neue_warteschlange(jobs::SchalterAbfrage render_v2,
                                                                          jobs::Faehigkeiten faehig,
                                                                          musik::LadeOptionen laden) {
  // Assignment alone would destroy the old queue after building the new one, so both would exist
  // at once over the same folders.
  warteschlange_.reset();
  warteschlange_ = std::make_unique<jobs::HighlightWarteschlange>(orte(), belegungen_, render_->renderer(faehig),
                                                                  std::move(render_v2), std::move(laden));
  return *warteschlange_;
}

jobs::RenderAuftrag WarteschlangenUmgebung::auftrag(const std::string& label) {
  jobs::RenderAuftrag auftrag;
  auftrag.job_id = jobs::neue_job_id();
  auftrag.anfrage = datei_anfrage("A.mp4");
  auftrag.anfrage["matchLabel"] = label;
  auftrag.quellen = {videos() / "A.mp4"};
  auftrag.label = label;
  return auftrag;
}

std::optional<json> WarteschlangenUmgebung::job(const std::string& id) {
  for (json& eintrag : warteschlange_->liste())
    if (eintrag["id"] == id) return eintrag;
  return std::nullopt;
}

void WarteschlangenUmgebung::abwarten() {
  // A fatal assertion leaves only this helper; the calling test carries on after it.
  ASSERT_TRUE(warteschlange_->abwarten(std::chrono::seconds(60))) << "Warteschlange läuft nicht leer";
}

}  // namespace fieldreel::test
