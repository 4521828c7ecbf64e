#!/usr/bin/env python3
"""The include checker finds each kind of fault in a small planted tree and
passes the allowed forms."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_layers  # noqa: E402


def plant(root, files):
    for name, includes in files.items():
        path = Path(root) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f"#include {line}\n" for line in includes))


# (case, files {path: [include lines]}, expected fault count)
CASES = [
    ("lower layer", {"src/backup/Job.cpp": ['"util/Paths.h"'], "src/util/Paths.h": []}, 0),
    ("higher layer", {"src/util/Paths.cpp": ['"backup/Job.h"'], "src/backup/Job.h": []}, 1),
    ("file list above app", {"src/filelist/Model.cpp": ['"app/AppEvents.h"'],
                             "src/app/AppEvents.h": []}, 0),
    ("app below file list", {"src/app/AppCore.cpp": ['"filelist/Model.h"'],
                             "src/filelist/Model.h": []}, 1),
    ("core into its gui folder", {"src/backup/Job.cpp": ['"backup/gui/Dlg.h"'],
                                  "src/backup/gui/Dlg.h": []}, 1),
    ("gui into core", {"src/ui/Frame.cpp": ['"backup/Job.h"', '"app/gui/App.h"'],
                       "src/backup/Job.h": [], "src/app/gui/App.h": []}, 0),
    ("cli into gui", {"src/cli/Main.cpp": ['"ui/Frame.h"'], "src/ui/Frame.h": []}, 1),
    ("gui into cli", {"src/ui/Frame.cpp": ['"cli/CliApp.h"'], "src/cli/CliApp.h": []}, 1),
    ("own folder first", {"src/util/A.cpp": ['"A.h"'], "src/util/A.h": [],
                          "src/backup/A.h": []}, 0),
    ("library into program", {"lib/cifra/C.cpp": ['"util/Paths.h"'], "src/util/Paths.h": []}, 1),
    ("tool into core", {"tools/arkmfp/M.cpp": ['"util/Paths.h"', '"cifra/C.h"'],
                        "src/util/Paths.h": [], "lib/cifra/C.h": []}, 0),
    ("tool into gui", {"tools/arkmfp/M.cpp": ['"ui/Frame.h"'], "src/ui/Frame.h": []}, 1),
    ("tool into a core layer's Qt helper",
     {"tools/viewlet/V.cpp": ['"imaging/gui/DibImage.h"'],
      "src/imaging/gui/DibImage.h": ['"imaging/Dib.h"', '"util/Paths.h"'],
      "src/imaging/Dib.h": [], "src/util/Paths.h": []}, 0),
    ("Qt helper into the front end or a higher layer",
     {"src/imaging/gui/D.cpp": ['"ui/Frame.h"', '"filelist/Model.h"', '"imaging/gui/D.h"'],
      "src/imaging/gui/D.h": [], "src/ui/Frame.h": [], "src/filelist/Model.h": []}, 2),
    ("gui into a Qt helper", {"src/filelist/gui/V.cpp": ['"imaging/gui/D.h"'],
                              "src/imaging/gui/D.h": []}, 0),
    ("core into a tool", {"src/ftp/F.cpp": ['"arkmfp/M.h"'], "tools/arkmfp/M.h": []}, 1),
    ("Qt in gui folders", {"src/ui/A.cpp": ["<QWidget>"], "src/backup/gui/B.cpp": ["<QtCore/QObject>"],
                           "lib/foliant/F.cpp": ["<poppler-qt6.h>"],
                           "tools/viewlet/V.cpp": ["<QImage>"]}, 0),
    ("Qt in core", {"src/backup/A.cpp": ["<QString>"], "src/util/B.h": ["<QtCore/qglobal.h>"],
                    "tools/arkmfp/M.cpp": ["<QTcpSocket>"],
                    "lib/slimdoc/S.cpp": ["<poppler/qt6/poppler-qt6.h>"]}, 4),
    ("not Qt", {"src/util/A.cpp": ["<qpdf/QPDF.hh>", "<cstdio>"]}, 0),
    ("two headers", {"src/util/A.h": ['"util/B.h"'], "src/util/B.h": ['"util/A.h"']}, 1),
    ("three headers", {"src/util/A.h": ['"util/B.h"'], "src/util/B.h": ['"util/C.h"'],
                       "src/util/C.h": ['"util/A.h"']}, 1),
    ("sources are no circle", {"src/util/A.h": ['"util/B.h"'], "src/util/B.h": [],
                               "src/util/B.cpp": ['"util/A.h"']}, 0),
]


class CheckLayersTest(unittest.TestCase):
    def test_planted_trees(self):
        for case, files, expected in CASES:
            with self.subTest(case), tempfile.TemporaryDirectory() as root:
                plant(root, files)
                faults = check_layers.check(root)
                self.assertEqual(len(faults), expected, faults)

    def test_fault_names_file_line_and_include(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {"src/util/Paths.cpp": ['"util/Paths.h"', '"backup/Job.h"'],
                         "src/util/Paths.h": [], "src/backup/Job.h": []})
            self.assertEqual(check_layers.check(root),
                             ["src/util/Paths.cpp:2: backup/Job.h: backup is above util"])


if __name__ == "__main__":
    unittest.main()
