// The data-less base of the older engine's classes.
#pragma once

class VZ_Base {};
