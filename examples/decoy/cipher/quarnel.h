// The application's own header of this name: nothing of the library may include it.
#error "the library included the application's cipher/quarnel.h"
