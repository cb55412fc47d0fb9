// A library that loads but adds no module class.
extern "C" int hostapiTestEmptyLibrary() {
    return 1;
}
