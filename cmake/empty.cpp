// Placeholder unit so a folder without sources still forms a library.
namespace { [[maybe_unused]] int drovane_empty_unit; }
