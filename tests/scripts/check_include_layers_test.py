#!/usr/bin/python3
"""The include-layer check finds each cycle between the folders of application/ and each include
that goes up a library, and honours its allow-list. Each case is a small source tree; run by ctest
(label unit)."""
import contextlib
import importlib.machinery
import importlib.util
import io
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-include-layers"
loader = importlib.machinery.SourceFileLoader("check_include_layers", str(SCRIPT))
spec = importlib.util.spec_from_loader(loader.name, loader)
check = importlib.util.module_from_spec(spec)
loader.exec_module(check)


def inc(*names):
    return "".join(f'#include "{name}"\n' for name in names)


# (what, {file: text}, allow-list text or None, the problems reported, as "file:line: ..." prefixes)
CASES = [
    ("folders that include one way",
     {"application/Actions/A.cpp": inc("application/Dialogs/D.hpp", "application/Helpers/H.hpp"),
      "application/Dialogs/D.cpp": inc("application/Helpers/H.hpp", "application/Dialogs/E.hpp", "core/X.hpp"),
      "application/Helpers/H.cpp": inc("services/S.hpp", "core/X.hpp")},
     None, []),
    ("two folders that include each other",
     {"application/Actions/A.cpp": inc("application/Actions/A.hpp", "application/Dialogs/D.hpp"),
      "application/Dialogs/D.cpp": "// the dialog\n" + inc("application/Actions/A.hpp")},
     None, ["application/Actions/A.cpp:2: Actions includes Dialogs (cycle Actions -> Dialogs -> Actions)",
            "application/Dialogs/D.cpp:2: Dialogs includes Actions (cycle Dialogs -> Actions -> Dialogs)"]),
    ("a cycle through three folders, a folder beside it left out",
     {"application/Contracts/I.cpp": inc("application/Editor/Sub/E.hpp"),
      "application/Editor/Sub/E.cpp": inc("application/Helpers/H.hpp"),
      "application/Helpers/H.cpp": inc("application/Contracts/I.hpp"),
      "application/Widgets/W.cpp": inc("application/Helpers/H.hpp")},
     None, ["application/Contracts/I.cpp:1: Contracts includes Editor (cycle Contracts -> Editor -> Helpers -> Contracts)",
            "application/Editor/Sub/E.cpp:1: Editor includes Helpers (cycle Editor -> Helpers -> Contracts -> Editor)",
            "application/Helpers/H.cpp:1: Helpers includes Contracts (cycle Helpers -> Contracts -> Editor -> Helpers)"]),
    ("the files at the top of application/ are one folder",
     {"application/Helpers/H.cpp": inc("application/Workbench.hpp"),
      "application/TApplication.cpp": inc("application/Workbench.hpp", "application/Helpers/H.hpp")},
     None, ["application/Helpers/H.cpp:1: Helpers includes application",
            "application/TApplication.cpp:2: application includes Helpers"]),
    ("a library that includes one above it",
     {"services/Tools/T.cpp": inc("core/X.hpp", "application/Helpers/H.hpp"),
      "core/Model/M.hpp": inc("core/X.hpp", "services/S.hpp"),
      "core/Model/N.cpp": "  #  include \"application/A.hpp\"\n"},
     None, ["core/Model/M.hpp:2: core includes services/S.hpp",
            "core/Model/N.cpp:1: core includes application/A.hpp",
            "services/Tools/T.cpp:2: services includes application/Helpers/H.hpp"]),
    ("includes in comments and system includes are no edges",
     {"application/Actions/A.cpp": inc("application/Dialogs/D.hpp"),
      "application/Dialogs/D.cpp": '// #include "application/Actions/A.hpp"\n#include <application/Actions/A.hpp>\n'},
     None, []),
    ("an allowed edge breaks its cycle",
     {"application/Actions/A.cpp": inc("application/Dialogs/D.hpp"),
      "application/Dialogs/D.cpp": inc("application/Actions/A.hpp")},
     "# still to go\nDialogs -> Actions  # the preferences\n", []),
    ("an allowed edge that no longer closes a cycle must leave the list",
     {"application/Actions/A.cpp": inc("application/Dialogs/D.hpp")},
     "\nDialogs -> Actions\nActions -> Dialogs\n",
     ["ALLOW:2: Dialogs -> Actions is no longer part of a cycle",
      "ALLOW:3: Actions -> Dialogs is no longer part of a cycle"]),
    ("the list allows only the edges it names",
     {"application/Actions/A.cpp": inc("application/Dialogs/D.hpp", "application/Helpers/H.hpp"),
      "application/Dialogs/D.cpp": inc("application/Actions/A.hpp"),
      "application/Helpers/H.cpp": inc("application/Actions/A.hpp")},
     "Dialogs -> Actions\n",
     ["application/Actions/A.cpp:2: Actions includes Helpers",
      "application/Helpers/H.cpp:1: Helpers includes Actions"]),
]


def make_tree(folder, files):
    for name, text in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


class CheckIncludeLayers(unittest.TestCase):
    def test_each_cycle_and_upward_include_is_found(self):
        for what, files, allow, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                make_tree(root, files)
                allow_file = None
                if allow is not None:
                    allow_file = root / "allow"
                    allow_file.write_text(allow)
                found = check.problems(root, allow_file)
                expected = [line.replace("ALLOW", str(allow_file)) for line in expected]
                self.assertEqual(len(found), len(expected), found)
                for line, prefix in zip(found, expected):
                    self.assertTrue(line.startswith(prefix), (line, prefix))

    def test_exit_status_and_a_malformed_list(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            make_tree(root, {"application/Actions/A.cpp": inc("application/Dialogs/D.hpp"),
                             "application/Dialogs/D.cpp": inc("application/Actions/A.hpp")})
            (root / "bad").write_text("Dialogs Actions\n")
            with contextlib.redirect_stdout(io.StringIO()) as out, contextlib.redirect_stderr(io.StringIO()) as err:
                self.assertEqual(check.main([folder]), 1)
                self.assertEqual(check.main(["--allow", str(root / "bad"), folder]), 2)
                self.assertEqual(check.main([]), 2)
            self.assertEqual(len(out.getvalue().splitlines()), 2)
            self.assertIn("bad:1", err.getvalue())
            (root / "application/Dialogs/D.cpp").write_text("")
            self.assertEqual(check.main([folder]), 0)


if __name__ == "__main__":
    sys.exit(unittest.main())
