// Removed once the application object lands.
