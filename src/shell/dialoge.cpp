/*
 * Shows native file choosers without blocking and delivers the choice later. Each show function
 * puts the dialog and whoever waits for it into a heap record, ties that to the "response" signal
 * and returns. The response handler reads the choice, drops the dialog's reference and deletes the
 * record, so a record lives from showing to response and is answered once.
 */
#include "shell/dialoge.hpp"

#include <gtk/gtk.h>

#include <cctype>

namespace fieldreel::shell {

namespace {

constexpr const char* VIDEO_ENDUNGEN[] = {"mp4", "mov", "mkv", "avi", "webm"};

// A shown dialog and the call waiting for it.
struct OffenerDialog {
  GtkFileChooserNative* dialog;
  Dialogart art;
  Antwort antwort;
};

// Turns the selection into the answer's shape: two chosen videos give a list of two paths, and one
// video still gives a list when art is videodateien. The other kinds give a plain string.
nlohmann::json gewaehlt(GtkFileChooser* waehler, Dialogart art) {
  nlohmann::json pfade = nlohmann::json::array();
  GSList* dateien = gtk_file_chooser_get_filenames(waehler);
  for (GSList* eintrag = dateien; eintrag != nullptr; eintrag = eintrag->next) {
    pfade.push_back(static_cast<const char*>(eintrag->data));
  }
  // The caller owns both the list and its strings; the JSON array already holds copies.
  g_slist_free_full(dateien, g_free);
  // An accepted dialog can still yield no local path, which is answered like a cancel.
  if (pfade.empty()) return nullptr;
  if (art == Dialogart::videodateien) return pfade;
  return pfade.front();
}

void beantwortet(GtkNativeDialog* dialog, gint antwort_art, gpointer daten) {
  auto* offen = static_cast<OffenerDialog*>(daten);
  if (antwort_art == GTK_RESPONSE_ACCEPT) {
    offen->antwort.erfuellen(gewaehlt(GTK_FILE_CHOOSER(dialog), offen->art));
  } else {
    offen->antwort.erfuellen(nullptr);
  }
  g_object_unref(offen->dialog);
  delete offen;
}

// A shown save dialog and what waits for its answer.
struct OffenerSpeicherdialog {
  GtkFileChooserNative* dialog;
  Speicherort fertig;
};

void speicherort_beantwortet(GtkNativeDialog* dialog, gint antwort_art, gpointer daten) {
  auto* offen = static_cast<OffenerSpeicherdialog*>(daten);
  std::optional<std::filesystem::path> ziel;
  if (antwort_art == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      ziel = std::filesystem::path(name);
      g_free(name);
    }
  }
  // The callback is moved out before its record is deleted, so it runs last, with the dialog
  // released, and may itself open another one.
  Speicherort fertig = std::move(offen->fertig);
  g_object_unref(offen->dialog);
  delete offen;
  fertig(std::move(ziel));
}

}  // namespace

std::string glob_jeder_schreibung(const std::string& endung) {
  std::string glob = "*.";
  // The unsigned type matters: std::isalpha and its relatives are undefined for negative char
  // values. Digits pass unchanged, so "m4v" gives "*.[mM]4[vV]".
  for (const unsigned char zeichen : endung) {
    if (std::isalpha(zeichen)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(zeichen));
      glob += static_cast<char>(std::toupper(zeichen));
      glob += ']';
    } else {
      glob += static_cast<char>(zeichen);
    }
  }
  return glob;
}

GtkFileFilter* videofilter_anlegen() {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, VIDEOFILTER_NAME);
  for (const char* endung : VIDEO_ENDUNGEN) gtk_file_filter_add_pattern(filter, glob_jeder_schreibung(endung).c_str());
  return filter;
}

void dialog_zeigen(GtkWindow* eltern, Dialogart art, Antwort antwort) {
  const bool ist_ordner = art == Dialogart::ordner;
  // A native chooser is no widget and no parent owns it. The reference returned here keeps it
  // alive until the response handler releases it.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      ist_ordner ? "Ordner wählen" : (art == Dialogart::videodateien ? "Videos wählen" : "Video wählen"), eltern,
      ist_ordner ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* waehler = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(waehler, TRUE);
  gtk_file_chooser_set_select_multiple(waehler, art == Dialogart::videodateien);
  // GTK would open on "Recent", where a typed folder cannot be chosen.
  gtk_file_chooser_set_current_folder(waehler, g_get_home_dir());
  // The filter applies to files only; a folder dialog goes without it.
  if (!ist_ordner) gtk_file_chooser_add_filter(waehler, videofilter_anlegen());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* offen = new OffenerDialog{dialog, art, std::move(antwort)};
  g_signal_connect(dialog, "response", G_CALLBACK(beantwortet), offen);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}


void speicherort_waehlen(GtkWindow* eltern, const std::string& vorschlag, Speicherort fertig) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Speichern unter", eltern, GTK_FILE_CHOOSER_ACTION_SAVE, "Speichern", "Abbrechen");
  GtkFileChooser* waehler = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(waehler, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(waehler, TRUE);
  gtk_file_chooser_set_current_folder(waehler, g_get_home_dir());
  // Sets a name to type over; the file need not exist, unlike with a selection by path.
  gtk_file_chooser_set_current_name(waehler, vorschlag.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* offen = new OffenerSpeicherdialog{dialog, std::move(fertig)};
  g_signal_connect(dialog, "response", G_CALLBACK(speicherort_beantwortet), offen);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace fieldreel::shell
