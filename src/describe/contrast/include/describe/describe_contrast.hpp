// The contrast-augmented description library (the one target that reads and writes images).
// clang-format off
//   computeGradientImages             grey image -> orientation in degrees and magnitude rescaled
//                                     to 0..255; MagnitudeExtremes or an error   gradient_images.hpp
//   computeGradientMagnitude          the same magnitude alone, no orientation   gradient_images.hpp
//   rescaledMagnitudeTable            dx^2 + dy^2 -> magnitude byte, per image   gradient_images.hpp
//   contrastGradientMagnitude         the image read, decoded within a pixel limit, its magnitude
//                                     and gradientMag.png                        contrast_image.hpp
//   makeContrastDescriber             the thirteen-value describer            contrast_describer.hpp
// The run itself is describe-regions-contrast's, in src/programs/describe-regions-contrast/.
//   configureOpenCvRuntime            sequential OpenCV with a silent log       opencv_runtime.hpp
// clang-format on
#pragma once

#include "describe/contrast_describer.hpp"
#include "describe/contrast_image.hpp"
#include "describe/gradient_images.hpp"
#include "describe/opencv_runtime.hpp"
