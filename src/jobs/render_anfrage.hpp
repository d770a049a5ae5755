#pragma once
// The check of a render request (POST /api/highlights): validates the body in
// a fixed order, answers the first failure with its status and German answer,
// and otherwise normalises the request into a RenderAuftrag for the job queue.
//
// The check never queues anything and starts no music preload; the caller does
// both with the accepted RenderAuftrag. Parts of a request that this build
// cannot render yet (see Faehigkeiten) are refused with 400 and a code of their
// own after every other check has passed, never accepted. Thread-safe; reads
// the file system (video folder, photo and sponsor caches) and touches the
// modification time of the chosen photos.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/host_endung.hpp"
#include "common/orte.hpp"
#include "music/musik_anbieter.hpp"
#include "music/vorladung.hpp"
#include "render/einzel_anfrage.hpp"

namespace fieldreel::jobs {

// The code of requests refused because this build cannot render them yet.
inline constexpr const char* CODE_MUSIK_NICHT_VERFUEGBAR = "musik_nicht_verfuegbar";

// What the renderers of this build can do. A request that needs more is refused.
struct Faehigkeiten {
  // The music pass: library music (with its preload) and own music (checked in
  // full first: file, start, title, rights, levels).
  bool musik = false;
};

enum class AnfrageForm { datei, spiele };
enum class MusikArt { ohne, bibliothek, eigen };

// An accepted render request, as the job queue consumes it.
struct RenderAuftrag {
  std::string job_id;                          // random UUID version 4
  AnfrageForm form = AnfrageForm::datei;
  nlohmann::json anfrage;                      // normalised; `matchLabel` set; stored with the job
  render::EinzelAnfrage einzel;                // the render's reading of `anfrage`
  std::vector<std::filesystem::path> quellen;  // one recording, or the games form's list
  std::string label;                           // the same text as anfrage["matchLabel"]
  std::optional<std::string> umfang;           // games form only
  MusikArt musik = MusikArt::ohne;             // which preload the queue must start
  std::optional<std::filesystem::path> sponsor_ordner;  // the only folder logos are taken from
  // The music preload started for this request (library music), or null; the
  // queue moves it into the job record.
  std::shared_ptr<musik::Vorladung> vorladung;
  // Set by the queue just before the render: blocks until the music's bytes
  // are there (the preload's warte); empty without music.
  musik::MusikAnbieter musik_anbieter;
  // Own music: its stored file, which musik::EigeneMusikVorladung reads as the
  // music pass's provider; `anfrage["musik"]` is then the checked music object.
  std::optional<std::filesystem::path> eigene_musik_datei;
};

// Checks a parsed body. A value that is not an object: 400 "Ungültiges JSON.".
// A library music source must be on a host of host_endung (the setting).
std::variant<RenderAuftrag, HandlerAntwort> pruefe_render_anfrage(const nlohmann::json& koerper, const Orte& orte,
                                                                  const Faehigkeiten& faehig = {},
                                                                  std::string_view host_endung = ERLAUBTE_HOST_ENDUNG);

// The same for the raw body text; text that does not parse: 400 "Ungültiges JSON.".
std::variant<RenderAuftrag, HandlerAntwort> pruefe_render_anfrage_text(std::string_view koerper, const Orte& orte,
                                                                       const Faehigkeiten& faehig = {},
                                                                       std::string_view host_endung = ERLAUBTE_HOST_ENDUNG);

// A random version-4 UUID in canonical lower-case form.
std::string neue_job_id();

}  // namespace fieldreel::jobs
