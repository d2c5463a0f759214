#include "app/entry_point.h"

int main() {
    return pelko::runEntryPoint(pelko::processEnvironment, pelko::standardModes());
}
