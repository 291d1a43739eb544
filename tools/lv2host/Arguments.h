#pragma once

// Reads a command line option by option, for the host's tools and benchmarks:
//
//   for (cli::Arguments args (argc, argv); args.next();)
//       if (args.option() == "--block")
//           block = std::stoi (args.value());
//
// An option's value is the argument after it; a line that ends before the value throws
// std::runtime_error naming the option.

#include <stdexcept>
#include <string>

namespace cli
{
class Arguments
{
public:
    Arguments (int argc, char** argv) : count (argc), arguments (argv) {}

    // Moves on to the next option; false once the line is read.
    bool next()
    {
        if (++index >= count)
            return false;
        current = arguments[index];
        return true;
    }

    const std::string& option() const { return current; }

    // Takes the value that follows the option at hand.
    std::string value()
    {
        if (index + 1 >= count)
            throw std::runtime_error (current + " needs a value");
        return arguments[++index];
    }

private:
    int count;
    char** arguments;
    int index = 0; // arguments[0] is the program
    std::string current;
};
} // namespace cli
