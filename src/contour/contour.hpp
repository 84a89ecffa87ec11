// The contour library: what the salient-point tool and the description toolkit build on.
// clang-format off
//   Contour, SalientIndices   the shared in-memory forms                      contour_types.hpp
//   readContourText           contour text file -> Contour, or a message     contour_text.hpp
//   approximateContour        Douglas-Peucker at a precision, open curve      salient_points.hpp
//   findSalientIndices        approximation vertices -> contour indices       salient_points.hpp
//   configureOpenCvRuntime    single-threaded OpenCV with a silent log        opencv_runtime.hpp
// clang-format on
#pragma once

#include "contour/contour_text.hpp"
#include "contour/contour_types.hpp"
#include "contour/opencv_runtime.hpp"
#include "contour/salient_points.hpp"
