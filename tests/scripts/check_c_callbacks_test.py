#!/usr/bin/python3
"""The C-callback check finds each way a callback can bypass the error boundary, and passes the
guarded forms. Each case is a small source file; run by ctest (label unit)."""
import contextlib
import importlib.machinery
import io
import importlib.util
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-c-callbacks"
loader = importlib.machinery.SourceFileLoader("check_c_callbacks", str(SCRIPT))
spec = importlib.util.spec_from_loader(loader.name, loader)
check = importlib.util.module_from_spec(spec)
loader.exec_module(check)

# (what, source, number of sites reported)
CASES = [
    ("lambda signal handler", 'g_signal_connect(b, "clicked", G_CALLBACK(+[](GtkButton*, gpointer) {}), nullptr);', 1),
    ("guarded lambda", 'g_signal_connect(b, "clicked", G_CALLBACK(Helpers::guarded<[](GtkButton*, gpointer) {}>), nullptr);', 0),
    ("function by name in G_CALLBACK",
     'static void on_click(GtkButton*, gpointer) {}\nvoid f() { g_signal_connect(b, "clicked", G_CALLBACK(on_click), self->data()); }', 1),
    ("function by name as a source", "gboolean tick(gpointer) { return FALSE; }\nvoid f() { g_idle_add(tick, nullptr); }", 1),
    ("function by address as a child function",
     "GListModel* children(gpointer, gpointer) { return nullptr; }\n"
     "void f() { gtk_tree_list_model_new(root, FALSE, FALSE, &children, this, nullptr); }", 1),
    ("guarded constant", "constexpr auto tick = Helpers::guarded<[](gpointer) -> gboolean { return FALSE; }>;\n"
     "void f() { g_idle_add(tick, nullptr); }", 0),
    ("search predicate", "void f() { gtk_text_iter_forward_find_char(&at, [](gunichar c, gpointer) -> gboolean { return c; }, nullptr, &end); }", 1),
    ("callback handed on", "void f(GCallback handler) { g_signal_connect(b, \"clicked\", G_CALLBACK(handler), nullptr); }", 0),
    ("value that is no function", "int width(int) { return 1; }\nvoid f() { g_timeout_add(width_ms, tick_guarded, nullptr); }", 0),
    ("vfunc through a cast", "void class_init(FooClass* k) { GTK_WIDGET_CLASS(k)->snapshot = foo_snapshot; }", 1),
    ("vfunc through a local of the class", "void class_init(FooClass* k) {\n GObjectClass* object_class = G_OBJECT_CLASS(k);\n"
     " object_class->get_property = foo_get_property;\n}", 1),
    ("interface function", "void iface_init(FooInterface* iface) { iface->populate = populate; }", 1),
    ("guarded vfunc and freeing ones", "void class_init(FooClass* k) {\n GObjectClass* object_class = G_OBJECT_CLASS(k);\n"
     " object_class->get_property = Helpers::guarded<foo_get_property>;\n object_class->finalize = foo_finalize;\n"
     " object_class->dispose = nullptr;\n}", 0),
    ("comment only", "// g_idle_add([](gpointer) { return FALSE; }, nullptr);", 0),
]


class CheckCCallbacks(unittest.TestCase):
    def test_each_kind_of_bypass_is_found_and_guarded_forms_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            for what, source, expected in CASES:
                with self.subTest(what):
                    path = pathlib.Path(folder) / "case.cpp"
                    path.write_text(source + "\n")
                    found = list(check.problems(path))
                    self.assertEqual(len(found), expected, found)

    def test_the_report_names_file_and_line(self):
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "a.cpp"
            path.write_text("\n\ng_idle_add([](gpointer) -> gboolean { return FALSE; }, nullptr);\n")
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(check.main([folder]), 1)
            self.assertEqual(list(check.problems(path)),
                             [f"{path}:3: g_idle_add with a callback outside Helpers::guarded"])


if __name__ == "__main__":
    sys.exit(unittest.main())
