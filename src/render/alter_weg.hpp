#pragma once
// The older path of a single-file render: the merged scene ranges are cut in
// seconds (no frame raster), each with AAC sound, and the segments are joined
// by copying. It ignores music, photo and sponsor cards and remains as the
// fall-back of the frame-accurate path. Works in the caller's working folder
// and removes it after success; on failure it removes its working-name video
// and leaves the folder. Blocking; no lock is held.

#include <filesystem>

#include "ffmpeg/fortschritt.hpp"
#include "render/einzel_render.hpp"

namespace fieldreel::render {

RenderErgebnis alter_weg(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                         const Rueckmeldung& rueckmeldung, ffmpeg::Fortschritt& fortschritt,
                         const std::filesystem::path& arbeitsordner);

}  // namespace fieldreel::render
