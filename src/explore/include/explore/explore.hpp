// The precision explorer: point-to-polyline distances and the contour's length
// (polyline_distance), counts, sweeps and the bisection for a number of points
// (precision_search), the SVG picture (contour_svg), text made fit for it (xml_text), the PNG
// image it may be drawn over (png_image); the salient-explore run is its program's.
#pragma once

#include "explore/contour_svg.hpp"
#include "explore/png_image.hpp"
#include "explore/polyline_distance.hpp"
#include "explore/precision_search.hpp"
#include "explore/xml_text.hpp"
