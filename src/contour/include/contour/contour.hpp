// The contour library: what the salient-point tool and the description toolkit build on. It links
// no OpenCV; its files go through the io library.
// clang-format off
//   Point, Contour, SalientIndices  the shared in-memory forms                 contour_types.hpp
//   openContourFile           a contour text file opened, or a message        contour_text.hpp
//   readContourText           contour text file -> Contour, or a message      contour_text.hpp
//   formatContourText         Contour -> contour text, whole                  contour_text_writer.hpp
//   appendContourText         Contour -> contour text, through a FileWriter   contour_text_writer.hpp
//   decimalNumberLength       length of the decimal number a text starts with precision.hpp
//   readPrecisionArgument     precision text -> float, as the tools take it   precision.hpp
//   narrowPrecision           a double precision -> float, as the tools do    precision.hpp
//   isUsablePrecision         whether the approximation takes a precision     precision.hpp
//   approximatePolyline       Douglas-Peucker of a span of points, open or    douglas_peucker.hpp
//                             closed, with each vertex's contour position
//   spreadStatus              whether the approximation computes a contour's  douglas_peucker.hpp
//                             spread exactly, as its status
//   kSpreadTooWideReason      how every program words kSpreadTooWide          douglas_peucker.hpp
//   approximateContour        Douglas-Peucker at a precision, open curve      salient_points.hpp
//   fitsApproximation         spreadStatus as a yes or no                     salient_points.hpp
//   findSalientIndices        approximation vertices -> contour indices       salient_points.hpp
//   ContourTextKernel, ...    the vectorised kernels of each routine, with    kernels.hpp
//   isKernelSupported,        whether one runs here, the one rule that
//   resolveKernel,            resolves kAuto and a kernel the processor
//   kernelName,               lacks, and their names; processorHasAvx2 and
//   kernelFromName            the macros that build them
//   ThreadTeam                the calling thread and others sharing the       thread_team.hpp
//                             numbered units of one call's work
//   affinityCores             the cores the process may run on                thread_team.hpp
//   isCSpace, isDigit         the C locale's white space and digits           characters.hpp
// clang-format on
#pragma once

#include "contour/characters.hpp"
#include "contour/contour_text.hpp"
#include "contour/contour_text_writer.hpp"
#include "contour/contour_types.hpp"
#include "contour/douglas_peucker.hpp"
#include "contour/precision.hpp"
#include "contour/salient_points.hpp"
#include "contour/thread_team.hpp"
