// The process-wide text scale factor.
//
// Font sizes in the HTML are the collected device sizes times this factor.
// The HTML writer (TextPage_dump.cpp) sets it to 1.0 at the start of every
// page and updates it row by row, so that each row keeps its width on the
// page in the browser's fonts; it is never reset after a page, so collection,
// line building and the page head of the next page read the value the last
// written row left (1.0 before the first page). Dimensionless; nothing here
// throws.
#pragma once

extern double text_scale_factor;

// One row's update of the factor: `span` is the row's width on the page and
// `estimate` the width its text needs in the browser's fonts (both screen
// pixels), `length` its number of characters. Returns the new factor;
// `current` comes back unchanged when the estimate is within half a pixel,
// when the new ratio is within 0.02 of it, or when the estimate is not
// positive. Narrow rows are shrunk less than their ratio says, and short
// rows never below 0.73487678.
double text_scale_for_row(double current, double span, double estimate, int length);
