// A stand-in file manager for the window tests: owns
// org.freedesktop.FileManager1 on the session bus and appends the URIs of
// every ShowItems call, one per line, to the file named by its argument.
#include <gio/gio.h>

#include <cstdio>

namespace {

const char* SCHNITTSTELLE =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup_id' direction='in'/></method>"
    "</interface></node>";

// Set by main before the loop starts, so the handler finds the path ready.
const char* mitschrift = nullptr;

void aufgerufen(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methode, GVariant* werte,
                GDBusMethodInvocation* aufruf, gpointer) {
  if (g_strcmp0(methode, "ShowItems") == 0) {
    GVariantIter* uris = nullptr;
    const gchar* kennung = nullptr;
    // "as" yields an iterator that must be freed below, while "&s" only borrows the string from
    // werte.
    g_variant_get(werte, "(as&s)", &uris, &kennung);
    // Opened and closed for each call, so the lines are on file before the caller gets its reply.
    FILE* datei = std::fopen(mitschrift, "a");
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) {
      if (datei != nullptr) std::fprintf(datei, "%s\n", uri);
    }
    if (datei != nullptr) std::fclose(datei);
    g_variant_iter_free(uris);
  }
  // The empty reply ends the call; without it the caller would wait until its timeout.
  g_dbus_method_invocation_return_value(aufruf, nullptr);
}

// Runs once the bus connection stands and before the name is requested, so the object is there
// when callers first see the name.
void bus_da(GDBusConnection* bus, const gchar*, gpointer knoten) {
  static const GDBusInterfaceVTable tabelle = {aufgerufen, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                    static_cast<GDBusNodeInfo*>(knoten)->interfaces[0], &tabelle, nullptr, nullptr,
                                    nullptr);
}

void name_erhalten(GDBusConnection*, const gchar*, gpointer) {
  // Printed only when the name is owned. The flush is needed because output to a pipe is buffered
  // and the loop does not end by itself.
  std::printf("bereit\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  mitschrift = argv[1];
  GDBusNodeInfo* knoten = g_dbus_node_info_new_for_xml(SCHNITTSTELLE, nullptr);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, bus_da,
                 name_erhalten, nullptr, knoten, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
