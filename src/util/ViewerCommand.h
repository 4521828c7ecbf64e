#pragma once

// The names the program and its viewer agree on: the literal second
// argument and the environment entry that carries the window's place
// ("X,Y,WIDTH,HEIGHT").
inline constexpr const char* kViewerToolkitLiteral = "TESKARI-ARK-TOOLKIT";
inline constexpr const char* kViewerGeometryVariable = "ARKLETO_VIEWER_GEOMETRY";
