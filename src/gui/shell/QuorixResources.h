#pragma once

// Registers the compiled-in resources (forms, pictures, style sheet) of the static library.
namespace QuorixResources {

void init();

} // namespace QuorixResources
