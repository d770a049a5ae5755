#pragma once
// Test fixture of the highlight job queue: a fresh installation, a stand-in
// renderer writing into its highlights folder, and helpers to build accepted
// requests and to find a job in the list.

#include <memory>
#include <optional>
#include <string>

#include "anfrage_umgebung.hpp"
#include "common/einstellungen.hpp"
#include "falscher_render.hpp"
#include "jobs/highlight_warteschlange.hpp"

namespace fieldreel::test {

class WarteschlangenUmgebung : public AnfrageUmgebung {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path highlights() const { return orte_->get_highlights_dir(); }
  // A new queue over the same folders (the previous one is stopped first).
  jobs::HighlightWarteschlange& neue_warteschlange(jobs::SchalterAbfrage render_v2 = {},
                                                   jobs::Faehigkeiten faehig = {}, musik::LadeOptionen laden = {});
  // The settings file of this installation (in the test's folder).
  Einstellungen& einstellungen() { return *einstellungen_; }
  jobs::HighlightWarteschlange& ws() { return *warteschlange_; }

  // An accepted single-file request for A.mp4 with this label.
  jobs::RenderAuftrag auftrag(const std::string& label);
  // The job with this id in the list, or nullopt.
  std::optional<json> job(const std::string& id);
  // Waits (at most 60 s) until the queue has run empty; fails the test otherwise.
  void abwarten();

  std::unique_ptr<FalscherRender> render_;
  platform::Belegungen belegungen_;
  std::unique_ptr<Einstellungen> einstellungen_;
  std::unique_ptr<jobs::HighlightWarteschlange> warteschlange_;
};

}  // namespace fieldreel::test
