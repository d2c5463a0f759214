// How a host process runs this library: the Perl interpreter loads it from the path given as
// the first argument, installs the export as a routine and calls it. The application starts
// the helper as: /usr/bin/perl -e <helperLoaderScript> <path of libPelkoMedia.so>.
#pragma once

namespace pelko {

inline constexpr const char* helperInterpreter = "/usr/bin/perl";

inline constexpr const char* helperLoaderScript =
    "use DynaLoader;\n"
    "my $lib = DynaLoader::dl_load_file($ARGV[0], 0) or die DynaLoader::dl_error();\n"
    "my $sym = DynaLoader::dl_find_symbol($lib, \"pelko_media_stream\") or die \"pelko_media_stream missing\";\n"
    "DynaLoader::dl_install_xsub(\"main::stream\", $sym);\n"
    "main::stream();";

}  // namespace pelko
