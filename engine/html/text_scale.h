// The process-wide text scale factor.
//
// Font sizes in the HTML are the collected device sizes times this factor.
// The HTML writer (TextPage_dump.cpp) sets it to 1.0 at the start of every
// page and updates it row by row, so that each row keeps its width on the
// page in the browser's fonts; it is never reset after a page, so collection,
// line building and the page head of the next page read the value the last
// written row left (1.0 before the first page). Dimensionless.
#pragma once

extern double text_scale_factor;
