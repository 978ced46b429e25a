// Placeholder: the Qt window lands with the window issue.
#pragma once
