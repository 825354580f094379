"""The sample image and list tests/web_test.py's cases expand, made by the
native make_sample in the work folder."""
from web_support import *  # noqa: F401,F403: the page, the browser and the checks

sample_dir = os.path.join(work, "sample")
os.makedirs(sample_dir)
subprocess.run([os.path.join(os.path.dirname(native), "make_sample"), sample_dir], check=True)
sample = os.path.join(sample_dir, "sample.fds")
sample_list = open(os.path.join(sample_dir, "expand.txt"), "rb").read()
