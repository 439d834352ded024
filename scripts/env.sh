# The headless environment every test and scripted run uses.
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
export DROVANE_HEADLESS=1
