// A library with none of the encryption exports.
extern "C" int zvbareencryptmarker()
{
    return 1;
}
