/*
 * Puts a WebKit view into a GTK window and ties both to the program's life. The main window
 * creates the web context with its storage; a secondary window shares that context, and aufbauen
 * does the rest for both. Closing leads to the "destroy" signal, where fenster_zerstoert records
 * the end, runs the callback and, for the main window, leaves the GTK loop. A bridge must be
 * registered before zeigen, because its script reaches only pages loaded afterwards.
 */
#include "shell/fenster.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include "common/protokoll.hpp"
#include "shell/bruecke_anschluss.hpp"
#include "shell/herunterladen.hpp"
#include "shell/ohne_fenster.hpp"
#include "shell/profil.hpp"
#include "shell/wache.hpp"

namespace fieldreel::shell {

namespace fs = std::filesystem;

namespace {

// Lets a unique_ptr hold one GObject reference. It takes over a reference it is given and adds
// none, so a borrowed object needs g_object_ref first.
struct GObjektFreigabe {
  void operator()(gpointer objekt) const {
    if (objekt != nullptr) g_object_unref(objekt);
  }
};
template <typename T>
using GZeiger = std::unique_ptr<T, GObjektFreigabe>;

gboolean alle_fenster_schliessen(gpointer) {
  GList* fenster = gtk_window_list_toplevels();
  for (GList* eintrag = fenster; eintrag != nullptr; eintrag = eintrag->next) {
    // The close request is only queued, as if the user had clicked the close button, so no window
    // vanishes while the list is walked.
    if (GTK_IS_WINDOW(eintrag->data)) gtk_window_close(GTK_WINDOW(eintrag->data));
  }
  g_list_free(fenster);
  return G_SOURCE_REMOVE;
}

gboolean bei_signal(gpointer) {
  protokoll("Fenster: Signal zum Beenden empfangen");
  alle_fenster_schliessen(nullptr);
  // Keeping the source leaves its id valid for the destructor, and a second signal asks for
  // closing again.
  return G_SOURCE_CONTINUE;
}

// Without a profile the folders are WebKit's own default location, named
// explicitly: WebKit given none keeps its cookies only in memory.
WebKitWebsiteDataManager* datenverwaltung_anlegen(const std::optional<fs::path>& profil) {
  const std::string daten = profil ? (*profil / "Daten").string() : alter_datenort().string();
  const std::string zwischenspeicher =
      profil ? (*profil / "Zwischenspeicher").string() : alter_zwischenspeicherort().string();
  return webkit_website_data_manager_new("base-data-directory", daten.c_str(), "base-cache-directory",
                                         zwischenspeicher.c_str(), nullptr);
}

}  // namespace

// The window's state, kept on the heap because the GTK handlers hold its address. Members are
// released in reverse order, so the context goes before the data manager it was built with.
struct Fenster::Innen {
  GZeiger<WebKitWebsiteDataManager> datenverwaltung;
  GZeiger<WebKitWebContext> kontext;
  GZeiger<WebKitUserContentManager> inhalte;
  // Owned by GTK and null once destroyed; the methods test it before touching the window.
  GtkWidget* fenster = nullptr;
  // Borrowed from the window that contains it, so zeigen and laden check ist_geschlossen before
  // using it.
  WebKitWebView* ansicht = nullptr;
  std::string adresse;
  std::function<void()> bei_geschlossen;
  bool ist_geschlossen = false;
  // Closing such a window must not end the program's main loop.
  bool ist_nebenfenster = false;
  // Follows the window's real state: the window manager and the page's own
  // full screen change it as well.
  bool ist_vollbild = false;
  // Set by zeigen_und_laufen; 0 means not registered.
  guint signal_quellen[3] = {0, 0, 0};
};

namespace {

void fenster_zerstoert(GtkWidget*, gpointer daten) {
  auto* innen = static_cast<Fenster::Innen*>(daten);
  // The state is updated before the callback runs, so a call to schliessen from there finds no
  // window and does nothing.
  innen->ist_geschlossen = true;
  innen->fenster = nullptr;
  if (innen->bei_geschlossen) {
    // An exception must not unwind through GTK's C frames, and the loop below still has to end.
    try {
      innen->bei_geschlossen();
    } catch (const std::exception& fehler) {
      protokoll(std::string("Fenster: Fehler beim Schliessen: ") + fehler.what());
    }
  }
  if (!innen->ist_nebenfenster) gtk_main_quit();
}

gboolean zustand_geaendert(GtkWidget*, GdkEventWindowState* ereignis, gpointer daten) {
  auto* innen = static_cast<Fenster::Innen*>(daten);
  // The event also reports other changes, such as focus or maximising; without this test they
  // would be taken for news about full screen.
  if ((ereignis->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    innen->ist_vollbild = (ereignis->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  return FALSE;
}

// The number of the monitor the window lies on (0 when it is not shown yet).
int monitor_des_fensters(GtkWindow* fenster) {
  GdkWindow* gdk_fenster = gtk_widget_get_window(GTK_WIDGET(fenster));
  if (gdk_fenster == nullptr) return 0;
  GdkDisplay* anzeige = gdk_window_get_display(gdk_fenster);
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(anzeige, gdk_fenster);
  for (int nummer = 0; nummer < gdk_display_get_n_monitors(anzeige); ++nummer) {
    if (gdk_display_get_monitor(anzeige, nummer) == monitor) return nummer;
  }
  return 0;
}

}  // namespace

Fenster::Fenster(const Fenstereinrichtung& einrichtung) : innen_(std::make_unique<Innen>()) {
  innen_->datenverwaltung.reset(datenverwaltung_anlegen(einrichtung.profil));
  WebKitWebsiteDataManager* verwaltung = innen_->datenverwaltung.get();
  const char* daten_ordner = webkit_website_data_manager_get_base_data_directory(verwaltung);
  if (daten_ordner != nullptr) {
    const std::string kekse = (fs::path(daten_ordner) / "cookies.sqlite").string();
    // The folder must exist before the cookie database can be created in it; mode 0700 keeps it to
    // the user.
    g_mkdir_with_parents(daten_ordner, 0700);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(verwaltung),
                                                 kekse.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  innen_->kontext.reset(webkit_web_context_new_with_website_data_manager(verwaltung));
  downloads_annehmen(innen_->kontext.get());
  aufbauen(einrichtung);
}

Fenster::Fenster(const Fenstereinrichtung& einrichtung, Fenster& hauptfenster) : innen_(std::make_unique<Innen>()) {
  innen_->ist_nebenfenster = true;
  // An extra reference for this window's own pointer, so either window may be destroyed first. The
  // data manager stays empty here, since the shared context brings its storage along.
  innen_->kontext.reset(WEBKIT_WEB_CONTEXT(g_object_ref(hauptfenster.innen_->kontext.get())));
  aufbauen(einrichtung);
}

void Fenster::aufbauen(const Fenstereinrichtung& einrichtung) {
  innen_->adresse = einrichtung.adresse;
  innen_->inhalte.reset(webkit_user_content_manager_new());

  // The page is the program's own interface: it may start playback (with sound)
  // without a click, as a desktop player does.
  GZeiger<WebKitWebsitePolicies> richtlinien(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // These properties can be set only at construction, hence g_object_new instead of setters later.
  // The new view's floating reference is taken over by the window in gtk_container_add.
  innen_->ansicht = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", innen_->kontext.get(),
                                                 "user-content-manager", innen_->inhalte.get(), "website-policies",
                                                 richtlinien.get(), nullptr));
  WebKitSettings* einstellungen = webkit_web_view_get_settings(innen_->ansicht);
  webkit_settings_set_enable_media(einstellungen, TRUE);
  webkit_settings_set_enable_mediasource(einstellungen, TRUE);
  webkit_settings_set_enable_media_capabilities(einstellungen, TRUE);
  webkit_settings_set_enable_webaudio(einstellungen, TRUE);
  webkit_settings_set_enable_fullscreen(einstellungen, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(einstellungen, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(einstellungen, TRUE);
  // Set up before the first load, which happens in zeigen.
  wache_aufstellen(innen_->ansicht, innen_->adresse);

  innen_->fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* fenster = GTK_WINDOW(innen_->fenster);
  gtk_window_set_title(fenster, einrichtung.titel.c_str());
  gtk_window_set_default_size(fenster, einrichtung.breite_px, einrichtung.hoehe_px);
  GdkGeometry kleinste{};
  kleinste.min_width = einrichtung.min_breite_px;
  kleinste.min_height = einrichtung.min_hoehe_px;
  // The flag makes GTK read only the two minimum fields of the geometry.
  gtk_window_set_geometry_hints(fenster, nullptr, &kleinste, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(fenster), GTK_WIDGET(innen_->ansicht));
  g_signal_connect(innen_->fenster, "destroy", G_CALLBACK(fenster_zerstoert), innen_.get());
  g_signal_connect(innen_->fenster, "window-state-event", G_CALLBACK(zustand_geaendert), innen_.get());
}

Fenster::~Fenster() {
  for (guint quelle : innen_->signal_quellen) {
    if (quelle != 0) g_source_remove(quelle);
  }
  if (innen_->fenster != nullptr) {
    // Disconnecting first keeps the destruction from calling bei_geschlossen or gtk_main_quit on
    // an object that is going away. After a close by the user the pointer is already null and this
    // is skipped.
    g_signal_handlers_disconnect_by_data(innen_->fenster, innen_.get());
    gtk_widget_destroy(innen_->fenster);
  }
}

void Fenster::bruecke_anmelden(Bruecke& bruecke, const std::string& herkunft) {
  bruecke_verbinden(innen_->ansicht, innen_->inhalte.get(), bruecke, herkunft);
}

void Fenster::bei_geschlossen(std::function<void()> rueckruf) { innen_->bei_geschlossen = std::move(rueckruf); }

void Fenster::zeigen_und_laufen() {
  if (innen_->ist_geschlossen) return;
  innen_->signal_quellen[0] = g_unix_signal_add(SIGTERM, bei_signal, nullptr);
  innen_->signal_quellen[1] = g_unix_signal_add(SIGINT, bei_signal, nullptr);
  // A closed terminal ends the window as SIGTERM does, in order.
  innen_->signal_quellen[2] = g_unix_signal_add(SIGHUP, bei_signal, nullptr);
  // The stop signals are blocked from start-up. Releasing them only after the handlers exist means
  // that one sent meanwhile closes the window in order instead of killing the process.
  ende_signale_freigeben();
  zeigen();
  // Returns once fenster_zerstoert has quit the loop.
  gtk_main();
}

// Enters no loop of its own: a secondary window is served by the main window's.
void Fenster::zeigen() {
  if (innen_->ist_geschlossen) return;
  webkit_web_view_load_uri(innen_->ansicht, innen_->adresse.c_str());
  gtk_widget_show_all(innen_->fenster);
  gtk_window_present(GTK_WINDOW(innen_->fenster));
}

void Fenster::laden(const std::string& adresse) {
  if (innen_->ist_geschlossen) return;
  innen_->adresse = adresse;
  webkit_web_view_load_uri(innen_->ansicht, adresse.c_str());
  gtk_window_present(GTK_WINDOW(innen_->fenster));
}

void Fenster::schliessen() {
  // Only a request; the window is destroyed later from the main loop.
  if (innen_->fenster != nullptr) gtk_window_close(GTK_WINDOW(innen_->fenster));
}

bool Fenster::ist_vollbild() const { return innen_->ist_vollbild; }

bool Fenster::vollbild_umschalten() {
  if (innen_->fenster == nullptr) return false;
  GtkWindow* fenster = GTK_WINDOW(innen_->fenster);
  if (innen_->ist_vollbild) {
    gtk_window_unfullscreen(fenster);
    // Set at once because the state event arrives later: two quick calls thus switch there and
    // back. The event then overwrites the value with the real state.
    innen_->ist_vollbild = false;
  } else {
    gtk_window_fullscreen_on_monitor(fenster, gtk_window_get_screen(fenster), monitor_des_fensters(fenster));
    innen_->ist_vollbild = true;
  }
  return innen_->ist_vollbild;
}

GtkWindow* Fenster::gtk_fenster() const {
  return innen_->fenster != nullptr ? GTK_WINDOW(innen_->fenster) : nullptr;
}

void Fenster::_quit_for_update() {
  // Runs the closing on the thread of the main loop, as GTK may not be touched from the caller's.
  // It covers every top-level window, the player window included.
  g_main_context_invoke(nullptr, alle_fenster_schliessen, nullptr);
}

}  // namespace fieldreel::shell
