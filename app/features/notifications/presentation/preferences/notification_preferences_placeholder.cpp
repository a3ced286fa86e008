// Placeholder until the preferences page lands.
