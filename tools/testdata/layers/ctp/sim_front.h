// Fixture: the simulated front.
#pragma once
