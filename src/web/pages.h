// The four page files, compiled into the program from src/web/page at build time.
#pragma once

#include <string_view>

namespace web::pages {

extern const std::string_view INDEX_HTML;
extern const std::string_view APP_JS;
extern const std::string_view APP_CSS;
extern const std::string_view FAVICON_SVG;

}  // namespace web::pages
