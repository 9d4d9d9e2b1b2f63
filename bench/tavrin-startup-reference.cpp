// The reference for start-up: a plain libadwaita window with a header bar and a label, the least a
// GNOME application shows (scripts/bench times it beside tavrin with tavrin-startup-timer).

#include <adwaita.h>

static void activate(GtkApplication* app, gpointer) {
    GtkWidget* window = adw_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), adw_header_bar_new());
    GtkWidget* label = gtk_label_new("Reference");
    gtk_widget_set_vexpand(label, TRUE);
    gtk_box_append(GTK_BOX(box), label);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
    AdwApplication* app = adw_application_new("org.gnome.TavrinStartupReference", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    const int status = g_application_run(G_APPLICATION(app), argc, argv);
    g_object_unref(app);
    return status;
}
