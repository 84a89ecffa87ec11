// The contrast-augmented description library (the one target that reads and writes images).
// clang-format off
//   computeGradientImages             grey image -> orientation in degrees and magnitude rescaled
//                                     to 0..255; MagnitudeExtremes or an error   gradient_images.hpp
//   computeGradientMagnitude          the same magnitude alone, no orientation   gradient_images.hpp
//   rescaledMagnitudeTable            dx^2 + dy^2 -> magnitude byte, per image   gradient_images.hpp
//   runContrastDescription            the thirteen-value description run: image, gradientMag.png,
//                                     region file -> descriptor file              contrast_run.hpp
//   contrastDirectoriesFrom           the arguments -> the three directories      contrast_run.hpp
//   runDescribeRegionsWithContrast,   the program: its arguments, then the run    contrast_run.hpp
//   describeRegionsWithContrast
//   configureOpenCvRuntime            sequential OpenCV with a silent log       opencv_runtime.hpp
// clang-format on
#pragma once

#include "describe/contrast_run.hpp"
#include "describe/gradient_images.hpp"
#include "describe/opencv_runtime.hpp"
