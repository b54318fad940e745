// The application's own clock header: nothing of the library may include it.
#error "the library included the application's platform/clock.h"
