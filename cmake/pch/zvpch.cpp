// Holds the precompiled headers every library reuses.
